#include "wizard/vel_phasetable.h"

#include <QHeaderView>
#include <array>
#include <functional>
#include <optional>

#include "localisation/vel_lang.h"
#include "ui/vel_qtstrings.h"

namespace {

// A column: its heading, and either a count (right-aligned, summed in the total row) or a text.
struct TColumn {
  const char* Key;
  const char* Default;  // Windows-1252
  std::function<std::optional<int64_t>(const TVelPhaseStats&)> Count;
  std::function<std::string(const TVelPhaseStats&)> Text;
};

std::string StateText(const TVelPhaseStats& phase) {
  return phase.Completed ? VelLangText("TVelConverter.PhaseTableCompleted", "vollst\xE4ndig")
                         : VelLangText("TVelConverter.PhaseTableInterrupted", "unterbrochen");
}

const std::vector<TColumn>& Columns() {
  static const std::vector<TColumn> columns{
      {"TVelConverter.PhaseTablePhase",
       "Bereich",
       {},
       [](const TVelPhaseStats& phase) { return PhaseCaption(phase.Name); }},
      {"TVelConverter.PhaseTableSucceeded",
       "\xDC"
       "bernommen",
       [](const TVelPhaseStats& phase) { return phase.Succeeded; },
       {}},
      {"TVelConverter.PhaseTableFailed",
       "Fehlgeschlagen",
       [](const TVelPhaseStats& phase) { return phase.Failed; },
       {}},
      {"TVelConverter.PhaseTableState", "Stand", {}, StateText},
  };
  return columns;
}

struct TPhaseName {
  const char* Name;  // the phase's name in the statistics
  const char* Key;
  const char* Default;
};

constexpr std::array<TPhaseName, 7> kPhaseNames{{
    {"user account", "TVelConverter.PhaseUserAccounts", "Benutzerkonten"},
    {"pop3 account", "TVelConverter.PhasePop3Accounts", "POP3-Konten"},
    {"smtp account", "TVelConverter.PhaseSmtpAccounts", "SMTP-Konten"},
    {"label", "TVelConverter.PhaseLabels", "Labels"},
    {"textblock", "TVelConverter.PhaseTextBlocks", "Textbausteine"},
    {"signature", "TVelConverter.PhaseSignatures", "Signaturen"},
    {"ticket", "TVelConverter.PhaseTickets", "Tickets"},
}};

QTableWidgetItem* Cell(const std::string& text, bool count) {
  auto* item = new QTableWidgetItem(ToQString(text));
  item->setFlags(Qt::ItemIsEnabled);
  item->setTextAlignment(Qt::AlignVCenter | (count ? Qt::AlignRight : Qt::AlignLeft));
  return item;
}

}  // namespace

std::string PhaseCaption(const std::string& name) {
  for (const TPhaseName& phase : kPhaseNames) {
    if (name == phase.Name) return VelLangText(phase.Key, phase.Default);
  }
  return name;
}

int64_t FailedRecords(const std::vector<TVelPhaseStats>& phases) {
  int64_t failed = 0;
  for (const TVelPhaseStats& phase : phases)
    failed += phase.Failed;
  return failed;
}

TVelPhaseTable::TVelPhaseTable(QWidget* parent) : QTableWidget(parent) {
  // Something to read, not to work in.
  setFocusPolicy(Qt::NoFocus);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setShowGrid(false);
  setWordWrap(false);
  setAlternatingRowColors(true);
  verticalHeader()->setVisible(false);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionsClickable(false);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TVelPhaseTable::SetPhases(std::vector<TVelPhaseStats> phases) {
  phases_ = std::move(phases);
  Retranslate();
}

void TVelPhaseTable::Retranslate() {
  const std::vector<TColumn>& columns = Columns();
  clear();
  setColumnCount(static_cast<int>(columns.size()));
  setRowCount(phases_.empty() ? 0 : static_cast<int>(phases_.size()) + 1);
  QStringList headings;
  for (const TColumn& column : columns)
    headings << ToQString(VelLangText(column.Key, column.Default));
  setHorizontalHeaderLabels(headings);
  for (size_t c = 0; c < columns.size(); ++c) {
    const TColumn& column = columns[c];
    int64_t sum = 0;
    bool summed = false;
    for (size_t r = 0; r < phases_.size(); ++r) {
      std::string text;
      if (column.Count) {
        if (const std::optional<int64_t> count = column.Count(phases_[r])) {
          text = std::to_string(*count);
          sum += *count;
          summed = true;
        }
      } else {
        text = column.Text(phases_[r]);
      }
      setItem(static_cast<int>(r), static_cast<int>(c), Cell(text, bool(column.Count)));
    }
    if (phases_.empty()) continue;
    std::string total;
    if (c == 0) total = VelLangText("TVelConverter.PhaseTableTotal", "Gesamt");
    if (summed) total = std::to_string(sum);
    QTableWidgetItem* cell = Cell(total, bool(column.Count));
    QFont bold = font();
    bold.setBold(true);
    cell->setFont(bold);
    setItem(static_cast<int>(phases_.size()), static_cast<int>(c), cell);
  }
  // The names take the room the other columns leave; those are as wide as their texts and a
  // little air.
  horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int c = 1; c < columnCount(); ++c) {
    resizeColumnToContents(c);
    setColumnWidth(c, columnWidth(c) + 12);
  }
  resizeRowsToContents();
  int height = horizontalHeader()->sizeHint().height() + 2 * frameWidth();
  for (int r = 0; r < rowCount(); ++r)
    height += rowHeight(r);
  setFixedHeight(height);
}
