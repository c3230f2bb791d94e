/*
 * Keeps a map of replacement texts, filled from the language rows by ApplyLibraryTexts and read by
 * the two lookups, which fall back to the compiled default or the text itself when no replacement
 * is installed.
 */
#include "ui/vel_dlgresstrings.h"

#include <map>
#include <tuple>

#include "localisation/vel_lang.h"

namespace {

using TReplacementKey = std::tuple<TVelLibraryTextTarget, int, std::string>;

// Touched on the user-interface thread only, like every window text.
std::map<TReplacementKey, std::string>& Replacements() {
  static std::map<TReplacementKey, std::string> replacements;
  return replacements;
}

TReplacementKey KeyOf(const TVelLibraryTextRow& row) {
  // Button rows are keyed by modal result alone, other rows by their original text, so rows
  // sharing target and text share one replacement and the later row wins.
  if (row.Target == TVelLibraryTextTarget::MessageDlgButton) return {row.Target, row.Result, ""};
  return {row.Target, 0, row.Original};
}

}  // namespace

void ApplyLibraryTexts() {
  for (const TVelLibraryTextRow& row : LibraryTextRows()) {
    Replacements()[KeyOf(row)] = VelLangText(row.Key, row.Default);
  }
}

void ResetLibraryTexts() {
  Replacements().clear();
}

std::string MessageDlgButtonCaption(int modalResult) {
  const auto found =
      Replacements().find({TVelLibraryTextTarget::MessageDlgButton, modalResult, ""});
  if (found != Replacements().end()) return found->second;
  for (const TVelLibraryTextRow& row : LibraryTextRows()) {
    if (row.Target == TVelLibraryTextTarget::MessageDlgButton && row.Result == modalResult) {
      return row.Default;
    }
  }
  return {};
}

std::string LibraryText(TVelLibraryTextTarget target, std::string_view original) {
  const auto found = Replacements().find({target, 0, std::string(original)});
  return found != Replacements().end() ? found->second : std::string(original);
}
