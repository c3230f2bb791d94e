// The page control of the wizard: tabs on the left with horizontal captions in fixed-size tabs,
// an adjustable page area, tabs the user may move with the mouse, and pages that come to the
// front while something is dragged over their tab.
#pragma once

#include <QImage>
#include <QPoint>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <functional>

class QDragMoveEvent;

// Left tabs of a fixed size whose captions read horizontally.
class TVelTabBar : public QTabBar {
  Q_OBJECT

 public:
  explicit TVelTabBar(QWidget* parent = nullptr);

  QSize TabSize() const { return tabSize_; }
  void SetTabSize(const QSize& size);
  bool AllowMoveTabs() const { return allowMoveTabs_; }
  void SetAllowMoveTabs(bool allow) { allowMoveTabs_ = allow; }
  // Decides whether a drop may happen over the tabs; without it no drop is accepted.
  std::function<bool(QDragMoveEvent&)> OnDragOver;
  // Asked before the user's click, wheel or drag rest changes the current tab; false refuses.
  std::function<bool(int index)> OnChanging;

  // The tab-move state, for the window's painting and for tests: -1 when there is none.
  int DraggedTab() const { return draggedTab_; }
  int HoveredTab() const { return hoveredTab_; }
  // 0 none, 1 left, 2 right.
  int ArrowSide() const { return arrowSide_; }

 signals:
  void TabMoved(int from, int to);

 protected:
  QSize tabSizeHint(int index) const override;
  QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  bool MayChangeTo(int index) const {
    return index == currentIndex() || !OnChanging || OnChanging(index);
  }
  void ClearHover();
  void SwitchToRestingTab();

  QSize tabSize_{190, 30};
  bool allowMoveTabs_ = false;
  int draggedTab_ = -1;
  int hoveredTab_ = -1;
  int lastTab_ = -1;
  QPoint downPoint_;
  int arrowSide_ = 0;
  QImage arrow_;
  QTimer dragTimer_;
  QPoint dragPoint_;
};

// A page of the page control. ImageIndex holds what the owner keeps per page (the tabs show no
// images); Shown is emitted each time the page comes into view.
class TVelTabSheet : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)

 public:
  explicit TVelTabSheet(QWidget* parent = nullptr) : QWidget(parent) {}
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int index) { imageIndex_ = index; }

 signals:
  void Shown();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  int imageIndex_ = -1;
};

class TVelPageControl : public QTabWidget {
  Q_OBJECT
  Q_PROPERTY(bool AllowMoveTabs READ AllowMoveTabs WRITE SetAllowMoveTabs)

 public:
  struct TClientRectAdjust {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
  };

  explicit TVelPageControl(QWidget* parent = nullptr);

  TVelTabBar* TabBar() const { return bar_; }
  bool AllowMoveTabs() const { return bar_->AllowMoveTabs(); }
  void SetAllowMoveTabs(bool allow) { bar_->SetAllowMoveTabs(allow); }
  // Enlarges the area given to the pages beyond the standard page frame.
  TClientRectAdjust ClientRectAdjust() const { return adjust_; }
  void SetClientRectAdjust(const TClientRectAdjust& adjust);
  // The area the pages get, in the control's coordinates.
  QRect PageArea() const;
  // Closes the page: Closed first, then the page is freed.
  void ClosePage(int index);
  // Makes the page at index the active one unless OnPageChanging refuses; true when it is active
  // afterwards. Tab clicks, the mouse wheel and Ctrl+Tab go through the same check.
  bool SelectPage(int index);
  // Asked before every change of the active page with the requested index; false refuses it.
  std::function<bool(int index)> OnPageChanging;

 signals:
  void Closed(QWidget* page);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ApplyClientRectAdjust();

  TVelTabBar* bar_;  // owned by the tab widget
  TClientRectAdjust adjust_;
};
