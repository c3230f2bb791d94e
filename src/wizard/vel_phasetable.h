// The table of the finished page: per phase of the run, the records in the source, how many this
// run and earlier runs of the journal took over, how many failed and how many may exist twice,
// and whether the phase ran to its end; a total row below. A column is a row of the column table
// in the .cpp, so a new field of the statistics gets its column there.
#pragma once

#include <QTableWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/vel_convertthread.h"

class TVelPhaseTable : public QTableWidget {
  Q_OBJECT

 public:
  explicit TVelPhaseTable(QWidget* parent = nullptr);

  // Shows the phases, in run order, in the current language; the table is as high as its rows.
  void SetPhases(std::vector<TVelPhaseStats> phases);
  const std::vector<TVelPhaseStats>& Phases() const { return phases_; }
  // Writes every text again in the current language.
  void Retranslate();

 private:
  // The columns share the table's width (its maximum width where it has one): names and states
  // as wide as their texts, the counts at least as wide as their numbers and the longest word of
  // their headings; a heading wraps to its column.
  void FitColumns();

  std::vector<TVelPhaseStats> phases_;
};

// The shown name of a phase ("Benutzerkonten" for "user account"); a phase without a text of
// its own shows its name.
std::string PhaseCaption(const std::string& name);
// Where a phase stands in the run's order (names the table does not know come last).
int PhaseOrder(const std::string& name);
// The records that failed, over all phases.
int64_t FailedRecords(const std::vector<TVelPhaseStats>& phases);
// The records sent again after an earlier run ended without the server's answer, over all
// phases: they may exist twice on the server.
int64_t InDoubtRecords(const std::vector<TVelPhaseStats>& phases);
