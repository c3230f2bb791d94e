/*
 * Names the migration phases and shows their statistics in a read-only table. PhaseCaption and
 * PhaseOrder look names up in one fixed list kept in the run's order, and FailedRecords and
 * InDoubtRecords sum over the phases. TVelPhaseTable keeps the phases given to SetPhases, and
 * Retranslate rebuilds every cell and heading: one row per phase plus a bold total row. So calling
 * Retranslate again after a language change redraws the table. FitColumns then sizes the columns
 * to the table's width, wrapping headings at blanks when room is short, and the height is fixed to
 * fit every row.
 */
#include "wizard/vel_phasetable.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStringList>
#include <algorithm>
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
  // Retranslate calls Text whenever Count is empty, so each column must set exactly one of the
  // two. An empty optional leaves the cell blank and keeps it out of the sum.
  std::function<std::optional<int64_t>(const TVelPhaseStats&)> Count;
  std::function<std::string(const TVelPhaseStats&)> Text;
};

// Goes by the Completed flag alone, so a phase with failed records still reads as finished.
std::string StateText(const TVelPhaseStats& phase) {
  return phase.Completed ? VelLangText("TVelConverter.PhaseTableCompleted", "fertig")
                         : VelLangText("TVelConverter.PhaseTableInterrupted", "offen");
}

const std::vector<TColumn>& Columns() {
  // Built once, on first use; the headings are looked up afresh on each Retranslate, so a language
  // change needs no rebuild.
  static const std::vector<TColumn> columns{
      {"TVelConverter.PhaseTablePhase",
       "Bereich",
       {},
       [](const TVelPhaseStats& phase) { return PhaseCaption(phase.Name); }},
      // Unknown until the phase has read its records.
      {"TVelConverter.PhaseTableSource",
       "In der Quelle",
       [](const TVelPhaseStats& phase) -> std::optional<int64_t> {
         // A negative Total means the count is not yet known: the cell stays blank and adds
         // nothing to the total.
         if (phase.Total < 0) return std::nullopt;
         return phase.Total;
       },
       {}},
      {"TVelConverter.PhaseTableSucceeded",
       "Jetzt \xFC"
       "bernommen",
       [](const TVelPhaseStats& phase) { return phase.Succeeded; },
       {}},
      {"TVelConverter.PhaseTableSkipped",
       "Fr\xFCher \xFC"
       "bernommen",
       [](const TVelPhaseStats& phase) { return phase.Skipped; },
       {}},
      {"TVelConverter.PhaseTableFailed",
       "Fehler",
       [](const TVelPhaseStats& phase) { return phase.Failed; },
       {}},
      {"TVelConverter.PhaseTableInDoubt",
       "Evtl. doppelt",
       [](const TVelPhaseStats& phase) {
         // The in-doubt column counts the records listed, not a stored number.
         return static_cast<int64_t>(phase.InDoubtRecords.size());
       },
       {}},
      {"TVelConverter.PhaseTableState", "Stand", {}, StateText},
  };
  return columns;
}

// Ties a phase's statistics name to its language key and its default caption.
struct TPhaseName {
  const char* Name;  // the phase's name in the statistics
  const char* Key;
  const char* Default;
};

// In the run's order.
constexpr std::array<TPhaseName, 8> kPhaseNames{{
    {"user account", "TVelConverter.PhaseUserAccounts", "Benutzerkonten"},
    {"pop3 account", "TVelConverter.PhasePop3Accounts", "POP3-Konten"},
    {"smtp account", "TVelConverter.PhaseSmtpAccounts", "SMTP-Konten"},
    {"label", "TVelConverter.PhaseLabels", "Labels"},
    {"label parent", "TVelConverter.PhaseLabelParents", "Label-Hierarchie"},
    {"textblock", "TVelConverter.PhaseTextBlocks", "Textbausteine"},
    {"signature", "TVelConverter.PhaseSignatures", "Signaturen"},
    {"ticket", "TVelConverter.PhaseTickets", "Tickets"},
}};

// The cell can be seen but not selected or edited; counts align right, texts left.
QTableWidgetItem* Cell(const std::string& text, bool count) {
  auto* item = new QTableWidgetItem(ToQString(text));
  item->setFlags(Qt::ItemIsEnabled);
  item->setTextAlignment(Qt::AlignVCenter | (count ? Qt::AlignRight : Qt::AlignLeft));
  return item;
}

// The text broken at blanks into lines no wider than width where its words allow.
QString Wrapped(const QString& text, const QFontMetrics& metrics, int width) {
  // Example: a heading of two words, at a width that holds only one, gives two lines. A word wider
  // than width still stands alone on its own line, so a line may exceed width.
  QStringList lines;
  for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    if (!lines.isEmpty() &&
        metrics.horizontalAdvance(lines.back() + QLatin1Char(' ') + word) <= width) {
      lines.back() += QLatin1Char(' ') + word;
    } else {
      lines << word;
    }
  }
  return lines.join(QLatin1Char('\n'));
}

// The narrowest a heading can be wrapped to: its widest word.
int WidestWord(const QString& text, const QFontMetrics& metrics) {
  int widest = 0;
  for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
    widest = std::max(widest, metrics.horizontalAdvance(word));
  return widest;
}

}  // namespace

std::string PhaseCaption(const std::string& name) {
  for (const TPhaseName& phase : kPhaseNames) {
    // An unknown name is shown as it stands.
    if (name == phase.Name) return VelLangText(phase.Key, phase.Default);
  }
  return name;
}

int PhaseOrder(const std::string& name) {
  for (size_t i = 0; i < kPhaseNames.size(); ++i) {
    if (name == kPhaseNames[i].Name) return static_cast<int>(i);
  }
  // Unknown names all sort after every known phase, with the list's size, 8, as their order.
  return static_cast<int>(kPhaseNames.size());
}

// Failed and in-doubt totals feed FinishedText's choice of words.
int64_t FailedRecords(const std::vector<TVelPhaseStats>& phases) {
  int64_t failed = 0;
  for (const TVelPhaseStats& phase : phases)
    failed += phase.Failed;
  return failed;
}

int64_t InDoubtRecords(const std::vector<TVelPhaseStats>& phases) {
  int64_t inDoubt = 0;
  for (const TVelPhaseStats& phase : phases)
    inDoubt += static_cast<int64_t>(phase.InDoubtRecords.size());
  return inDoubt;
}

// The table is only read: no focus, selection, editing, scroll bars or clickable headings.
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
  horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  // The height is fixed, because Retranslate sets it to fit all rows.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TVelPhaseTable::SetPhases(std::vector<TVelPhaseStats> phases) {
  // Kept, so that Retranslate can rebuild the cells from them after a language change.
  phases_ = std::move(phases);
  Retranslate();
}

void TVelPhaseTable::Retranslate() {
  const std::vector<TColumn>& columns = Columns();
  // clear() also drops the header items; everything is set again below.
  clear();
  setColumnCount(static_cast<int>(columns.size()));
  // With no phases there are no rows, not even a total row.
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
    // The first column's total shows the word for total, and a column with at least one known
    // count shows its sum. Other text columns stay blank. Example: source counts of -1 and 300
    // give 300.
    if (c == 0) total = VelLangText("TVelConverter.PhaseTableTotal", "Gesamt");
    if (summed) total = std::to_string(sum);
    QTableWidgetItem* cell = Cell(total, bool(column.Count));
    QFont bold = font();
    bold.setBold(true);
    cell->setFont(bold);
    setItem(static_cast<int>(phases_.size()), static_cast<int>(c), cell);
  }
  FitColumns();
  resizeRowsToContents();
  // The header, both frame edges and every row, so nothing is cut off and no scroll bar is needed.
  int height = horizontalHeader()->sizeHint().height() + 2 * frameWidth();
  for (int r = 0; r < rowCount(); ++r)
    height += rowHeight(r);
  setFixedHeight(height);
}

void TVelPhaseTable::FitColumns() {
  QHeaderView& header = *horizontalHeader();
  const QFontMetrics metrics(header.font());
  // The header margin counts on both sides of a heading.
  const int margin = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
  constexpr int kAir = 6;
  const int count = columnCount();
  std::vector<QString> headings(static_cast<size_t>(count));
  std::vector<int> least(static_cast<size_t>(count));
  std::vector<int> wanted(static_cast<size_t>(count));
  int leastSum = 0;
  int wantedSum = 0;
  for (int c = 0; c < count; ++c) {
    const size_t i = static_cast<size_t>(c);
    headings[i] = horizontalHeaderItem(c)->text();
    const int cells = sizeHintForColumn(c);
    // Least lets the heading wrap to its widest word, wanted keeps it on one line; the cells' own
    // width and a little air are the floor of both.
    least[i] = std::max(cells, WidestWord(headings[i], metrics) + margin) + kAir;
    wanted[i] = std::max(cells, metrics.horizontalAdvance(headings[i]) + margin) + kAir;
    leastSum += least[i];
    wantedSum += wanted[i];
  }
  // A set maximum width is the limit; without one, the current width.
  const int limit = maximumWidth() < QWIDGETSIZE_MAX ? maximumWidth() : width();
  const int room = limit - 2 * frameWidth();
  // What is left above the least widths goes to the columns in the measure they want more.
  const int spare = std::max(0, room - leastSum);
  const int more = wantedSum - leastSum;
  for (int c = 0; c < count; ++c) {
    const size_t i = static_cast<size_t>(c);
    int w = wanted[i];
    // When all wanted widths fit, each column gets its wanted width and headings stay on one line.
    if (wantedSum > room)
      w = least[i] +
          (more > 0 ? static_cast<int>(int64_t(wanted[i] - least[i]) * spare / more) : 0);
    setColumnWidth(c, w);
    // The heading is wrapped to the column's inner width, without the margin and the air.
    horizontalHeaderItem(c)->setText(Wrapped(headings[i], metrics, w - margin - kAir));
  }
  // The names take whatever the table has beyond that.
  header.setSectionResizeMode(QHeaderView::Fixed);
  // The first column alone stretches over any width left beyond the others.
  header.setSectionResizeMode(0, QHeaderView::Stretch);
}
