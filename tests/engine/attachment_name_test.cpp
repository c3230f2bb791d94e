// The name under which a stored file is written to the work folder and uploaded.
#include <gtest/gtest.h>

#include <string>

#include "engine/vel_convertattachments.h"

namespace {

struct NameCase {
  std::string FileName;
  std::string FileType;
  std::string Expected;
};

class AttachmentName : public ::testing::TestWithParam<NameCase> {};

TEST_P(AttachmentName, IsAPlainNameInsideTheWorkFolder) {
  const NameCase& c = GetParam();
  const std::string name = AttachmentFileName(c.FileName, c.FileType, 42);
  EXPECT_EQ(name, c.Expected);
  EXPECT_EQ(name.find('/'), std::string::npos);
  EXPECT_NE(name, ".");
  EXPECT_NE(name, "..");
  EXPECT_EQ(name.find('\0'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AttachmentName,
    ::testing::Values(
        NameCase{"Rechnung", "pdf", "Rechnung.pdf"},
        // A name that already carries its extension keeps it once.
        NameCase{"Rechnung.PDF", "pdf", "Rechnung.PDF"}, NameCase{"Notiz", "", "Notiz"},
        NameCase{"Bericht 03/2024: Teil 1\\Anhang", "pdf", "Bericht 03-2024 Teil 1-Anhang.pdf"},
        NameCase{"../../etc/passwd", "", "..-..-etc-passwd"},
        // Nothing usable left, or only a folder's name: a name of its own.
        NameCase{"", "", "Attachment 42"}, NameCase{".", "", "Attachment 42"},
        NameCase{"..", "", "Attachment 42"}, NameCase{":*?", "", "Attachment 42"},
        NameCase{"", ":", "Attachment 42"}, NameCase{"<>", "txt", "Attachment 42.txt"},
        NameCase{"", "pdf", "Attachment 42.pdf"},
        // A control character would cut the path short.
        NameCase{std::string("a\0b", 3), "txt", "ab.txt"},
        NameCase{std::string("..\0x", 4), "", "..x"}, NameCase{"\t..\r\n", "", "Attachment 42"},
        NameCase{std::string(300, 'x'), "pdf", std::string(251, 'x') + ".pdf"}));

}  // namespace
