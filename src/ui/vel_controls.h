// The panel and the line of the program's windows; both take their colours from the active skin
// and follow its changes.
#pragma once

#include <QFrame>
#include <QString>
#include <QWidget>

#include "ui/vel_vclutils.h"

class TVelPanel : public QFrame {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(TVelPanelStyle Style READ Style WRITE SetStyle)
  Q_PROPERTY(bool EraseBackground READ EraseBackground WRITE SetEraseBackground)
  Q_PROPERTY(bool DoubleBuffered READ DoubleBuffered WRITE SetDoubleBuffered)
  Q_PROPERTY(bool AutoAdjustHeight READ AutoAdjustHeight WRITE SetAutoAdjustHeight)
  Q_PROPERTY(uint Color READ Color WRITE SetColor)
  Q_PROPERTY(int BevelEdges READ BevelEdges WRITE SetBevelEdges)

 public:
  enum TVelPanelStyle { psDefault, psSimple, psButtonPanel, psColoredPanel, psFormContent };
  Q_ENUM(TVelPanelStyle)
  enum TVelBevelEdge { beLeft = 1, beTop = 2, beRight = 4, beBottom = 8 };

  explicit TVelPanel(QWidget* parent = nullptr);

  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);
  TVelPanelStyle Style() const { return style_; }
  void SetStyle(TVelPanelStyle style);
  bool EraseBackground() const { return eraseBackground_; }
  void SetEraseBackground(bool erase);
  bool DoubleBuffered() const { return doubleBuffered_; }
  // Qt paints every widget double-buffered; the flag is kept for the design.
  void SetDoubleBuffered(bool doubleBuffered) { doubleBuffered_ = doubleBuffered; }
  bool AutoAdjustHeight() const { return autoAdjustHeight_; }
  void SetAutoAdjustHeight(bool autoAdjust);
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  int BevelEdges() const { return bevelEdges_; }
  // The edges that a psSimple panel draws; each narrows the client area by one pixel.
  void SetBevelEdges(int edges);
  // Horizontal and vertical alignment of the caption.
  void SetAlignment(Qt::Alignment alignment);
  Qt::Alignment Alignment() const { return alignment_; }

  // The colour the panel fills with: Color, or the skin's colour for the style.
  TColor EffectiveColor() const { return effectiveColor_; }

 signals:
  void Painted();  // after the panel has painted
  void Resized();  // after the panel's own resize handling
  void EnabledChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void UpdateColor();
  void UpdateMargins();
  void AdjustHeight();
  int CaptionFlags() const;

  QString caption_;
  TVelPanelStyle style_ = psDefault;
  bool eraseBackground_ = true;
  bool doubleBuffered_ = false;
  bool autoAdjustHeight_ = false;
  TColor color_ = clBtnFace;
  int bevelEdges_ = beLeft | beTop | beRight | beBottom;
  Qt::Alignment alignment_ = Qt::AlignHCenter | Qt::AlignVCenter;
  TColor effectiveColor_ = clBtnFace;
};

class TVelBevel : public QWidget {
  Q_OBJECT
  Q_PROPERTY(TVelBevelStyle Style READ Style WRITE SetStyle)
  Q_PROPERTY(uint Color READ Color WRITE SetColor)

 public:
  enum TVelBevelStyle { bsButtonBevel, bsColoredBevel };
  Q_ENUM(TVelBevelStyle)

  explicit TVelBevel(QWidget* parent = nullptr);

  TVelBevelStyle Style() const { return style_; }
  void SetStyle(TVelBevelStyle style);
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  TColor EffectiveColor() const { return effectiveColor_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void UpdateColor();

  TVelBevelStyle style_ = bsButtonBevel;
  TColor color_ = clBtnShadow;
  TColor effectiveColor_ = clBtnShadow;
};
