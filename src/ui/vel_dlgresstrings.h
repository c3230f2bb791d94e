// The library texts that the program's own windows show (the message dialog's button captions
// and kind texts, the wait window's cancel caption), and their replacements by the language.
#pragma once

#include <string>
#include <string_view>

#include "localisation/vel_setresstrings.h"

// Installs VelLangText(key, default) of every library-text row as the replacement of its text;
// a later install wins. Called after a language was loaded and after each language change.
void ApplyLibraryTexts();
// Back to the compiled texts (no replacement installed).
void ResetLibraryTexts();

// The caption of a message-dialog button for a modal result: the replacement, else the compiled
// German caption; empty for a result without a default caption.
std::string MessageDlgButtonCaption(int modalResult);
// A replaceable library text (a title text of the dialog, a date-popup or blob-editor text): its
// replacement, else the text itself.
std::string LibraryText(TVelLibraryTextTarget target, std::string_view original);
