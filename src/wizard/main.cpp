// ZRK Tickora Converter: the migration wizard.
#include <QApplication>
#include <cstdio>
#include <exception>

#include "text/vel_utils.h"
#include "ui/vel_vclutils.h"
#include "wizard/vel_converter.h"
#include "wizard/vel_data.h"

int main(int argc, char** argv) {
  try {
    // A second instance ends silently.
    if (!SingleInstanceCheck("912F25B8-C0C8-4778-B820-0F4E7BDBF86B")) return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  QApplication app(argc, argv);
  SetupUiFonts();
  QApplication::setApplicationName(QStringLiteral("ZRK Tickora Converter"));
  QApplication::setApplicationDisplayName(QStringLiteral("ZRK Tickora Converter"));
  TVelData data;
  TVelConverter converter(data);
  converter.show();
  return app.exec();
}
