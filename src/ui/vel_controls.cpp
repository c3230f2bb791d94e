/*
 * The skinned panel and bevel line: each setter stores its value, recomputes what depends on it
 * (the effective colour from the skin, contents margins, the automatic height) and schedules a
 * repaint, and paintEvent draws from those stored results. Both widgets listen to the skin
 * notifier, so a skin change recomputes the colour and repaints with no call from the window.
 */
#include "ui/vel_controls.h"

#include <QEvent>
#include <QPainter>

// The panel is the connection's context object, so the skin connection ends when the panel is
// destroyed.
TVelPanel::TVelPanel(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::NoFrame);  // the outer bevel is none by default
  connect(&SkinNotifier(), &TVelSkinNotifier::SkinChanged, this, [this] {
    UpdateColor();
    update();
  });
  UpdateColor();
}

void TVelPanel::SetCaption(const QString& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  if (autoAdjustHeight_) AdjustHeight();
  update();
}

void TVelPanel::SetStyle(TVelPanelStyle style) {
  if (style == style_) return;
  style_ = style;
  // Every style but psDefault fills its whole area itself, so erasing is switched off and the
  // double-buffer flag set; returning to psDefault restores neither.
  if (style_ != psDefault) {
    SetEraseBackground(false);
    doubleBuffered_ = true;
  }
  UpdateColor();
  UpdateMargins();
  update();
}

void TVelPanel::SetEraseBackground(bool erase) {
  eraseBackground_ = erase;
  // Without erasing, the panel's own painting covers every pixel.
  setAttribute(Qt::WA_OpaquePaintEvent, !erase);
}

void TVelPanel::SetAutoAdjustHeight(bool autoAdjust) {
  if (autoAdjust == autoAdjustHeight_) return;
  autoAdjustHeight_ = autoAdjust;
  if (autoAdjust) {
    AdjustHeight();
  } else {
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
  }
}

void TVelPanel::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  UpdateColor();
  update();
}

void TVelPanel::SetBevelEdges(int edges) {
  // Bits outside the four edge flags are dropped: 0x13 keeps only beLeft and beTop, giving 0x03.
  bevelEdges_ = edges & (beLeft | beTop | beRight | beBottom);
  UpdateMargins();
  if (autoAdjustHeight_) AdjustHeight();
  update();
}

void TVelPanel::SetAlignment(Qt::Alignment alignment) {
  alignment_ = alignment;
  if (autoAdjustHeight_) AdjustHeight();
  update();
}

void TVelPanel::UpdateColor() {
  TColor color = color_;
  // The skin replaces the colour only for the three coloured styles; psDefault and psSimple always
  // use color_.
  if (ActiveSkin()) {
    switch (style_) {
      case psButtonPanel:
        color = GetSkinColor("PanelButtonColor", color_);
        break;
      case psColoredPanel:
        color = GetSkinColor("PanelColor", color_);
        break;
      case psFormContent:
        color = GetSkinColor("Form.FormContent", color_);
        break;
      default:
        break;
    }
  }
  effectiveColor_ = color;
}

void TVelPanel::UpdateMargins() {
  // Only psSimple draws bevel lines, so only it reserves one pixel of margin per drawn edge.
  if (style_ != psSimple) {
    setContentsMargins(0, 0, 0, 0);
    return;
  }
  setContentsMargins(bevelEdges_ & beLeft ? 1 : 0, bevelEdges_ & beTop ? 1 : 0,
                     bevelEdges_ & beRight ? 1 : 0, bevelEdges_ & beBottom ? 1 : 0);
}

int TVelPanel::CaptionFlags() const {
  return static_cast<int>(alignment_) | Qt::TextExpandTabs |
         (autoAdjustHeight_ ? Qt::TextWordWrap : Qt::TextSingleLine);
}

void TVelPanel::AdjustHeight() {
  int height = 0;
  if (!caption_.isEmpty()) {
    const QRect area = contentsRect().adjusted(3, 3, -3, -3);
    // A very tall rectangle at least one pixel wide lets the text wrap freely; vertical alignment
    // is masked out because it cannot change the height.
    const int textHeight =
        fontMetrics()
            .boundingRect(QRect(area.left(), area.top(), std::max(area.width(), 1), 1 << 20),
                          CaptionFlags() & ~Qt::AlignVertical_Mask, caption_)
            .height();
    if (textHeight > 0) {
      // Example: a 30-pixel caption with top and bottom edges gives 30 + 6 + 1 + 1 = 38; an empty
      // caption leaves height 0, collapsing the panel.
      height = textHeight + 6 + (bevelEdges_ & beTop ? 1 : 0) + (bevelEdges_ & beBottom ? 1 : 0);
    }
  }
  setFixedHeight(height);
}

void TVelPanel::paintEvent(QPaintEvent* event) {
  // psDefault ignores Alignment and word wrap: its caption is always centred on one line.
  if (style_ == psDefault) {
    QPainter painter(this);
    if (eraseBackground_) painter.fillRect(rect(), VelColorToQColor(effectiveColor_));
    // The first painter is ended before QFrame paints, since a widget allows only one active
    // painter at a time.
    painter.end();
    QFrame::paintEvent(event);
    QPainter text(this);
    text.drawText(contentsRect(), Qt::AlignCenter | Qt::TextSingleLine, caption_);
  } else {
    QPainter painter(this);
    painter.fillRect(rect(), VelColorToQColor(effectiveColor_));
    if (style_ == psSimple) {
      painter.setPen(VelColorToQColor(clBtnShadow));
      const int w = width();
      const int h = height();
      if (bevelEdges_ & beLeft) painter.drawLine(0, 0, 0, h);
      if (bevelEdges_ & beTop) painter.drawLine(0, 0, w, 0);
      if (bevelEdges_ & beRight) painter.drawLine(w - 1, 0, w - 1, h);
      if (bevelEdges_ & beBottom) painter.drawLine(0, h - 1, w, h - 1);
    }
    if (!caption_.isEmpty()) {
      painter.setPen(palette().color(QPalette::WindowText));
      painter.drawText(contentsRect().adjusted(3, 3, -3, 0), CaptionFlags(), caption_);
    }
  }
  emit Painted();
}

void TVelPanel::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // A width change rewraps the caption, so the height is recomputed before Resized is emitted.
  if (autoAdjustHeight_) AdjustHeight();
  emit Resized();
}

void TVelPanel::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) emit EnabledChanged();
}

TVelBevel::TVelBevel(QWidget* parent) : QWidget(parent) {
  connect(&SkinNotifier(), &TVelSkinNotifier::SkinChanged, this, [this] {
    UpdateColor();
    update();
  });
  UpdateColor();
}

void TVelBevel::SetStyle(TVelBevelStyle style) {
  if (style == style_) return;
  style_ = style;
  UpdateColor();
  update();
}

void TVelBevel::SetColor(TColor color) {
  color_ = color;
  UpdateColor();
  update();
}

void TVelBevel::UpdateColor() {
  effectiveColor_ =
      ActiveSkin()
          ? GetSkinColor(style_ == bsButtonBevel ? "BevelButtonColor" : "BevelColor", color_)
          : color_;
}

void TVelBevel::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setPen(QPen(VelColorToQColor(effectiveColor_), 1));
  painter.setBrush(Qt::NoBrush);
  // A bevel at most one pixel high is a single line; a taller one is an outline whose right and
  // bottom sides lie on the last pixel inside.
  if (height() <= 1) {
    painter.drawLine(0, 0, width() - 1, 0);
  } else {
    painter.drawRect(0, 0, width() - 1, height() - 1);
  }
}
