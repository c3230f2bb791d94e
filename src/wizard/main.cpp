// ZRK Tickora Converter: the migration wizard.
#include <QApplication>
#include <cstdio>
#include <exception>
#include <string_view>

#include "text/vel_utils.h"
#include "ui/vel_vclutils.h"
#include "wizard/vel_converter.h"
#include "wizard/vel_data.h"

namespace {

// Printed by --help. Only the two options listed here are read by main itself; every other
// argument is passed on untouched to QApplication.
constexpr const char* kHelp =
    "Usage: tickora-converter [--help] [--version]\n"
    "\n"
    "The ZRK Tickora Converter: a wizard that moves a help desk's whole history out of a ZRK\n"
    "Tickora ticket system (a Microsoft SQL Server database, read only) into a MERIDAN server.\n"
    "Its pages ask for the source database and the MERIDAN server and test both connections,\n"
    "offer what to migrate (users, signatures, text blocks, POP3/SMTP accounts; labels as\n"
    "topics or as groups), run the migration with its progress, and end with a link to the\n"
    "log. Only one instance runs at a time; a second one ends at once. tickora-migrate does\n"
    "the same without a window.\n"
    "\n"
    "Options:\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Any other argument is Qt's (for example -platform or -style).\n";

}  // namespace

// Order matters: the informational options are answered first, then the single-instance guard
// runs, and only then are the application object, the fonts and the wizard window created.
int main(int argc, char** argv) {
  // Answered before the single-instance guard and without a display.
  for (int i = 1; i < argc; ++i) {
    // The first recognised option wins. For example, "--version --help" prints only the version.
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("tickora-converter %s\n", FileVersionText(false).c_str());
      return 0;
    }
  }
  // When the guard throws, its message goes to stderr and the exit code is 1, before any window
  // exists.
  try {
    // A second instance ends silently.
    if (!SingleInstanceCheck("912F25B8-C0C8-4778-B820-0F4E7BDBF86B")) return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  QApplication app(argc, argv);
  // Placed after the application object and before the first window, as the font setup requires.
  SetupUiFonts();
  QApplication::setApplicationName(QStringLiteral("ZRK Tickora Converter"));
  QApplication::setApplicationDisplayName(QStringLiteral("ZRK Tickora Converter"));
  // Declared before the converter, so data is destroyed after the window that holds a reference to
  // it.
  TVelData data;
  TVelConverter converter(data);
  converter.show();
  return app.exec();
}
