// The finished page tells how the run ended, in the shipped languages: completed, completed with
// failed records, stopped with Cancel, failed. Each state, its phase table and the button caption
// survive a language switch in both directions; the focus is back on the Next button.
#include "wizard_servers.h"

#ifdef TICKORA_WIZARD_SERVERS

#include <QHeaderView>
#include <filesystem>

#include "localisation/vel_inifile.h"
#include "text/vel_format.h"
#include "wizard/vel_phasetable.h"

namespace {

namespace fs = std::filesystem;

const fs::path kShippedDir = fs::path(TICKORA_SOURCE_DIR) / "Languages";
constexpr const char* kGerman = "TickoraConverter_de.mnLang";
constexpr const char* kEnglish = "TickoraConverter_en.mnLang";

using TRunEnd = TVelConverter::TRunEnd;

// Columns of the phase table and their headings' keys.
constexpr int kPhaseColumn = 0;
constexpr int kFailedColumn = 4;
constexpr int kStateColumn = 6;
constexpr const char* kHeadings[] = {
    "TVelConverter.PhaseTablePhase",     "TVelConverter.PhaseTableSource",
    "TVelConverter.PhaseTableSucceeded", "TVelConverter.PhaseTableSkipped",
    "TVelConverter.PhaseTableFailed",    "TVelConverter.PhaseTableInDoubt",
    "TVelConverter.PhaseTableState"};

struct Outcome {
  const char* Name;
  std::vector<std::string> MeridanArgs;
  bool Cancel;
  TRunEnd End;
  bool RecordsFail;
};

const Outcome kOutcomes[] = {
    {"Completed", {}, false, TRunEnd::Completed, false},
    // Every signature is refused by the server: records fail, the run goes on to its end.
    {"CompletedWithFailedRecords",
     {"--fail-record", "^ZRK Signatur"},
     false,
     TRunEnd::Completed,
     true},
    {"Stopped", {"--delay", "150"}, true, TRunEnd::Stopped, false},
    {"Failed",
     {"--fail-method", "^RpcGroups\\.New$", "--fail-message", "No groups"},
     false,
     TRunEnd::Failed,
     false},
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
  *out << outcome.Name;
}

// A shipped file's text for a key of a section, shown as Qt shows it.
QString FileText(const char* file, const char* section, const std::string& key) {
  TVelLangIniFile ini((kShippedDir / file).string());
  const std::string text = ini.ReadString(section, key, "");
  EXPECT_FALSE(text.empty()) << file << ": " << key;
  return ToQString(text);
}
QString Strings(const char* file, const char* key) {
  return FileText(file, "Strings", key);
}

class FinishedPageTest : public ServerWizardTest, public ::testing::WithParamInterface<Outcome> {
 protected:
  void PrepareAppFolder() override {
    fs::create_directories(appFolder_.File("Languages"));
    for (const char* file : {kGerman, kEnglish})
      fs::copy_file(kShippedDir / file, appFolder_.File("Languages/") + file);
  }

  void ChooseLanguage(const char* file) {
    TVelImageComboBox& chooser = *Form().cxComboBoxLanguages;
    chooser.setFocus();
    QTest::keyClick(&chooser, file == kEnglish ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(VelLang()->FileName(), appFolder_.File("Languages/") + file);
  }

  QString Cell(int row, int column) {
    const QTableWidgetItem* item = Form().VelPhaseTable->item(row, column);
    return item ? item->text() : QString();
  }

  // What the page shows for the outcome, in the language of file.
  void ExpectFinishedPage(const Outcome& outcome, const char* file) {
    SCOPED_TRACE(file);
    QCoreApplication::processEvents();  // the layout follows the new texts
    TVelConverter& form = Form();
    ASSERT_EQ(Active(), 5);
    EXPECT_EQ(form.cxButtonNext->text(), Strings(file, "TVelConverter.Close"));
    EXPECT_TRUE(form.cxButtonNext->isEnabled());
    EXPECT_FALSE(form.cxButtonBack->isVisible());

    // The table: a row per phase that ran, in the file's words, and the total.
    TVelPhaseTable& table = *form.VelPhaseTable;
    ASSERT_TRUE(table.isVisible());
    const int phases = static_cast<int>(table.Phases().size());
    ASSERT_GT(phases, 0);
    // A stopped run did not reach the last phase.
    if (outcome.End == TRunEnd::Stopped) {
      EXPECT_LT(phases, 8);
    }
    ASSERT_EQ(table.rowCount(), phases + 1);
    // The headings in the file's words, wrapped to their columns where they must be; every
    // column shows its heading and numbers whole, and the columns fill the table.
    ASSERT_EQ(table.columnCount(), static_cast<int>(std::size(kHeadings)));
    int widths = 0;
    for (int c = 0; c < table.columnCount(); ++c) {
      SCOPED_TRACE(c);
      const QString heading = table.horizontalHeaderItem(c)->text();
      EXPECT_EQ(QString(heading).replace('\n', ' '), Strings(file, kHeadings[c]));
      const QFontMetrics metrics(table.horizontalHeader()->font());
      for (const QString& line : heading.split('\n'))
        EXPECT_LE(metrics.horizontalAdvance(line), table.columnWidth(c));
      for (int row = 0; row <= phases; ++row) {
        const QTableWidgetItem* item = table.item(row, c);
        EXPECT_LE(QFontMetrics(item->font()).horizontalAdvance(item->text()), table.columnWidth(c))
            << row;
      }
      widths += table.columnWidth(c);
    }
    EXPECT_LE(widths, table.viewport()->width());
    EXPECT_LE(table.width(), form.cxLabelFinishedText->width());
    EXPECT_EQ(Cell(0, kPhaseColumn), Strings(file, "TVelConverter.PhaseUserAccounts"));
    EXPECT_EQ(Cell(phases, kPhaseColumn), Strings(file, "TVelConverter.PhaseTableTotal"));
    const QString complete = Strings(file, "TVelConverter.PhaseTableCompleted");
    const QString interrupted = Strings(file, "TVelConverter.PhaseTableInterrupted");
    for (int row = 0; row < phases; ++row) {
      const bool last = row == phases - 1;
      const bool ranToItsEnd = outcome.End == TRunEnd::Completed || !last ||
                               (outcome.End == TRunEnd::Stopped && table.Phases()[row].Completed);
      EXPECT_EQ(Cell(row, kStateColumn), ranToItsEnd ? complete : interrupted) << row;
    }
    const int64_t failed = FailedRecords(table.Phases());
    EXPECT_EQ(Cell(phases, kFailedColumn), QString::number(failed));
    EXPECT_EQ(failed > 0, outcome.RecordsFail);

    // After an error message, which need not end a sentence, each further sentence starts a
    // line.
    const QString gap = outcome.End == TRunEnd::Failed ? "\r\n" : " ";
    const QString failedRecords =
        failed == 0 ? QString()
        : failed == 1
            ? gap + Strings(file, "TVelConverter.RecordFailed")
            : gap + ToQString(VelFormat(FromQString(Strings(file, "TVelConverter.RecordsFailed")),
                                        {failed}));
    QString title;
    QString text;
    switch (outcome.End) {
      case TRunEnd::Completed:
        if (failed == 0) {
          title = FileText(file, "ClassProperties", "TVelConverter.cxLabelFinishedTitle.Caption");
          text = FileText(file, "ClassProperties", "TVelConverter.cxLabelFinishedText.Caption");
        } else {
          title = Strings(file, "TVelConverter.CompletedWithErrorsTitle");
          text = Strings(file, "TVelConverter.CompletedWithErrorsText") + failedRecords;
        }
        break;
      case TRunEnd::Stopped:
        title = Strings(file, "TVelConverter.StoppedTitle");
        text = Strings(file, "TVelConverter.StoppedText") + failedRecords + " " +
               Strings(file, "TVelConverter.ContinueLater");
        break;
      default:
        title = Strings(file, "TVelConverter.ExceptionTitle");
        text = ToQString(VelFormat(FromQString(Strings(file, "TVelConverter.Exception")),
                                   {"No groups"})) +
               failedRecords + gap + Strings(file, "TVelConverter.ContinueLater");
        break;
    }
    EXPECT_EQ(form.cxLabelFinishedTitle->text(), title);
    EXPECT_EQ(form.cxLabelFinishedText->text(), text);
    // The tick only for a run that took everything over.
    EXPECT_EQ(form.ImageFinished->isVisible(), outcome.End == TRunEnd::Completed && failed == 0);
    // Without the picture the page is stacked from the top, without gaps.
    if (!form.ImageFinished->isVisible()) {
      const QWidget* stack[] = {form.cxLabelFinishedTitle, form.cxLabelFinishedText, &table,
                                form.cxLabelShowLogFile};
      for (size_t i = 1; i < std::size(stack); ++i) {
        const int gap = stack[i]->geometry().top() - stack[i - 1]->geometry().bottom();
        EXPECT_GE(gap, 0) << i;
        EXPECT_LE(gap, 16) << i;
      }
    }
  }
};

TEST_P(FinishedPageTest, StateKeepsThroughLanguageSwitches) {
  const Outcome& outcome = GetParam();
  ASSERT_EQ(VelLang()->FileName(), appFolder_.File("Languages/") + kGerman);
  TMeridanSimProcess& meridan = StartMeridan(outcome.MeridanArgs);
  ReachProgressPage(meridan);
  BoxAnswers boxes({0});
  Form().cxButtonNext->setFocus();
  ClickNext();
  ASSERT_TRUE(Form().MigrationRunning());
  if (outcome.Cancel) {
    ASSERT_TRUE(
        WaitUntil([&] { return Form().cxLabelProgressStatus->text().contains("Benutzer \""); },
                  std::chrono::seconds(60)));
    QTest::mouseClick(Form().cxButtonCancel, Qt::LeftButton);
  }
  ASSERT_TRUE(WaitUntil([&] { return Active() == 5; }, std::chrono::seconds(120)));
  EXPECT_EQ(Form().RunEnd(), outcome.End);
  // Only a failed run shows the error box.
  EXPECT_EQ(boxes.Count(), outcome.End == TRunEnd::Failed ? 1u : 0u);
  // The focus is where it was when the run started, not on Cancel.
  EXPECT_EQ(Form().focusWidget(), Form().cxButtonNext);

  ExpectFinishedPage(outcome, kGerman);
  ChooseLanguage(kEnglish);
  ExpectFinishedPage(outcome, kEnglish);
  ChooseLanguage(kGerman);
  ExpectFinishedPage(outcome, kGerman);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, FinishedPageTest, ::testing::ValuesIn(kOutcomes),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

#endif
