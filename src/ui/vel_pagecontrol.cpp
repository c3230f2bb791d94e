/*
 * Implements a left-side tab control. Its bar draws fixed-size tabs with horizontal captions, lets
 * the user reorder tabs by dragging them with the mouse, and brings a page to the front when an
 * outside drag rests over its tab for 250 ms. The bar's press, move and release handlers share
 * draggedTab_, hoveredTab_, lastTab_, downPoint_ and arrowSide_: press sets them, move updates
 * them and release resets them. Tab clicks, drag rests and Ctrl+Tab or Ctrl+PageUp/PageDown go
 * through a veto that ends at OnPageChanging. The page control reapplies an enlargement of the
 * page area after each resize and show.
 */
#include "ui/vel_pagecontrol.h"

#include <QDragMoveEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QWheelEvent>
#include <memory>

#include "ui/vel_vclutils.h"

// Accepting drops makes drags over the bar deliver enter and move events. If the arrow image fails
// to load, arrow_ stays null and paintEvent skips the arrow.
TVelTabBar::TVelTabBar(QWidget* parent) : QTabBar(parent) {
  setAcceptDrops(true);
  setExpanding(false);
  setUsesScrollButtons(false);
  LoadPngResource("MOVETABARROW", arrow_);
  dragTimer_.setSingleShot(true);
  // The single-shot timer is restarted on each new drag position, so it fires only after the
  // pointer has rested for 250 ms.
  dragTimer_.setInterval(250);
  connect(&dragTimer_, &QTimer::timeout, this, &TVelTabBar::SwitchToRestingTab);
}

void TVelTabBar::SetTabSize(const QSize& size) {
  tabSize_ = size;
  updateGeometry();
  update();
}

// Every tab gets the same size whatever its caption. minimumTabSizeHint returns the same, so the
// bar never squeezes tabs.
QSize TVelTabBar::tabSizeHint(int /*index*/) const {
  return tabSize_;
}

void TVelTabBar::paintEvent(QPaintEvent* /*event*/) {
  QStylePainter painter(this);
  for (int i = 0; i < count(); ++i) {
    QStyleOptionTab option;
    initStyleOption(&option, i);
    // The frame keeps the bar's west shape from initStyleOption; only the label drawn next gets
    // the north shape.
    painter.drawControl(QStyle::CE_TabBarTabShape, option);
    // The caption reads horizontally although the tabs stand on the left.
    option.shape = QTabBar::RoundedNorth;
    painter.drawControl(QStyle::CE_TabBarTabLabel, option);
  }
  // The arrow appears only during a tab move while the pointer is over a different tab. With tab x
  // 0..189, side 2 draws at 190 - 11 = 179, and side 1 draws at -4.
  if (draggedTab_ >= 0 && hoveredTab_ >= 0 && arrowSide_ != 0 && !arrow_.isNull()) {
    const QRect tab = tabRect(hoveredTab_);
    const int x = arrowSide_ == 1 ? tab.left() - 4 : tab.right() + 1 - 11;
    painter.drawImage(x, tab.top() + 1, arrow_);
  }
}

void TVelTabBar::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // A left click on a tab the veto refuses is swallowed before QTabBar sees it, so the tab neither
  // changes nor starts a move.
  if (event->button() == Qt::LeftButton) {
    const int tab = tabAt(pos);
    if (tab >= 0 && !MayChangeTo(tab)) {
      event->accept();
      return;
    }
  }
  // A press that misses every tab stores -1, which leaves moving off. lastTab_ -1 makes the first
  // move that qualifies always repaint.
  if (allowMoveTabs_ && event->button() == Qt::LeftButton) {
    draggedTab_ = tabAt(pos);
    hoveredTab_ = draggedTab_;
    lastTab_ = -1;
    downPoint_ = pos;
    arrowSide_ = 0;
  }
  QTabBar::mousePressEvent(event);
}

// Clears only the hover and keeps draggedTab_, so the move continues if the pointer comes back
// over a tab.
void TVelTabBar::ClearHover() {
  if (hoveredTab_ < 0) return;
  hoveredTab_ = -1;
  arrowSide_ = 0;
  unsetCursor();
  update();
}

void TVelTabBar::mouseMoveEvent(QMouseEvent* event) {
  if (draggedTab_ < 0) {
    QTabBar::mouseMoveEvent(event);
    return;
  }
  const QPoint pos = event->position().toPoint();
  const int tab = tabAt(pos);
  const QPoint moved = pos - downPoint_;
  // Both axes must stay under 3 px for the pointer to count as unmoved: (2, 2) clears the hover,
  // while (3, 0) counts as moved.
  if (tab < 0 || (std::abs(moved.x()) < 3 && std::abs(moved.y()) < 3)) {
    ClearHover();
    return;
  }
  // The cursor and the repaint change only when the hovered tab changes.
  if (tab == lastTab_) return;
  // Hovering the dragged tab itself gives 0 and the normal cursor.
  arrowSide_ = tab < draggedTab_ ? 1 : (tab > draggedTab_ ? 2 : 0);
  if (arrowSide_ != 0) {
    setCursor(Qt::DragMoveCursor);
  } else {
    unsetCursor();
  }
  hoveredTab_ = tab;
  lastTab_ = tab;
  update();
}

void TVelTabBar::mouseReleaseEvent(QMouseEvent* event) {
  unsetCursor();
  // The move state is reset before anything else, so even a release of another button ends move
  // mode; from keeps the pressed tab.
  const int from = draggedTab_;
  draggedTab_ = -1;
  hoveredTab_ = -1;
  lastTab_ = -1;
  arrowSide_ = 0;
  if (from >= 0 && event->button() == Qt::LeftButton) {
    const QPoint pos = event->position().toPoint();
    const int to = tabAt(pos);
    const QPoint moved = pos - downPoint_;
    // A click that did not move keeps the order.
    if (to >= 0 && to != from && (std::abs(moved.x()) >= 3 || std::abs(moved.y()) >= 3)) {
      // Dragging tab 0 onto tab 2 moves it to index 2, and TabMoved(0, 2) reports the same pair.
      moveTab(from, to);
      emit TabMoved(from, to);
    }
    update();
  }
  QTabBar::mouseReleaseEvent(event);
}

void TVelTabBar::dragEnterEvent(QDragEnterEvent* event) {
  dragPoint_ = event->position().toPoint();
  dragTimer_.start();
  // Entering must be accepted for move events to follow; the drop itself is decided there.
  event->accept();
}

void TVelTabBar::dragMoveEvent(QDragMoveEvent* event) {
  const QPoint pos = event->position().toPoint();
  // Only a real change of position restarts the timer, so repeated events at one point do not
  // postpone the switch.
  if (pos != dragPoint_) {
    dragPoint_ = pos;
    dragTimer_.start();
  }
  // Acceptance is left to OnDragOver. The resting switch happens whether or not the drop is
  // accepted.
  if (OnDragOver && OnDragOver(*event)) {
    event->accept();
  } else {
    event->ignore();
  }
}

void TVelTabBar::dragLeaveEvent(QDragLeaveEvent* event) {
  // Stopping the timer keeps a pending switch from firing after the drag has left the bar.
  dragTimer_.stop();
  QTabBar::dragLeaveEvent(event);
}

void TVelTabBar::wheelEvent(QWheelEvent* event) {
  // The wheel would step through the pages past every check; it is not a way to move on.
  event->ignore();
}

void TVelTabBar::SwitchToRestingTab() {
  // Uses the last drag position and switches only to a different tab the veto allows.
  const int tab = tabAt(dragPoint_);
  if (tab >= 0 && tab != currentIndex() && MayChangeTo(tab)) setCurrentIndex(tab);
}

void TVelTabSheet::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Emitted after the base handling, each time the sheet becomes visible.
  emit Shown();
}

// setTabBar takes over the bar created here.
TVelPageControl::TVelPageControl(QWidget* parent) : QTabWidget(parent), bar_(new TVelTabBar) {
  setTabBar(bar_);
  setTabPosition(QTabWidget::West);
  // OnPageChanging is read when the bar asks, so setting it later still takes effect; while it is
  // unset every change is allowed.
  bar_->OnChanging = [this](int index) { return !OnPageChanging || OnPageChanging(index); };
}

bool TVelPageControl::SelectPage(int index) {
  // An out-of-range index fails, and the current page succeeds without asking the veto.
  if (index < 0 || index >= count()) return false;
  if (index == currentIndex()) return true;
  if (OnPageChanging && !OnPageChanging(index)) return false;
  setCurrentIndex(index);
  // Reports whether the change really took effect rather than assuming it did.
  return currentIndex() == index;
}

void TVelPageControl::keyPressEvent(QKeyEvent* event) {
  // Ctrl+Tab and Ctrl+PageUp/Down step through the pages: through the check like every change.
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  int step = 0;
  if (ctrl && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_PageDown)) step = 1;
  // Ctrl+Shift+Tab arrives as Key_Backtab, hence its own check.
  if (ctrl && (event->key() == Qt::Key_Backtab || event->key() == Qt::Key_PageUp)) step = -1;
  if (step == 0) {
    QTabWidget::keyPressEvent(event);
    return;
  }
  event->accept();
  // Looks for the next visible tab in the step's direction without wrapping. On the first or last
  // page nothing happens, and a refused page ends the search.
  for (int i = currentIndex() + step; i >= 0 && i < count(); i += step) {
    if (isTabVisible(i)) {
      SelectPage(i);
      return;
    }
  }
}

void TVelPageControl::SetClientRectAdjust(const TClientRectAdjust& adjust) {
  adjust_ = adjust;
  ApplyClientRectAdjust();
}

// The pages live in the tab widget's direct QStackedWidget child; an empty rect is returned when
// there is none.
QRect TVelPageControl::PageArea() const {
  const auto* stack = findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
  return stack ? stack->geometry() : QRect();
}

void TVelPageControl::ApplyClientRectAdjust() {
  auto* stack = findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
  if (!stack) return;
  // The standard page area, as the tab widget's layout computes it, enlarged by the adjustment.
  QStyleOptionTabWidgetFrame option;
  initStyleOption(&option);
  const QRect standard = style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this);
  // Each value pushes its edge outward. Standard (200, 0, 400 x 300) with Left 2, Top 3, Right 4
  // gives (198, -3, 406 x 303); negative values shrink the area.
  stack->setGeometry(standard.adjusted(-adjust_.Left, -adjust_.Top, adjust_.Right, adjust_.Bottom));
}

void TVelPageControl::ClosePage(int index) {
  QWidget* page = widget(index);
  if (!page) return;
  // Closed is emitted while the page still exists and is still in the control.
  emit Closed(page);
  removeTab(index);
  // removeTab only detaches the page; it is deleted when the function returns, and update merely
  // schedules the repaint.
  std::unique_ptr<QWidget> closed(page);  // freed now, before the control repaints
  update();
}

void TVelPageControl::resizeEvent(QResizeEvent* event) {
  // The base handler lays out the stack at its standard rect, so the adjustment has to be
  // reapplied afterwards.
  QTabWidget::resizeEvent(event);
  ApplyClientRectAdjust();
}

void TVelPageControl::showEvent(QShowEvent* event) {
  QTabWidget::showEvent(event);
  ApplyClientRectAdjust();
}
