/*
 * Gives single widgets a dark look by installing a DarkControlStyle on each. It is a proxy over
 * the application style that recognises only its owner widget and, for that widget, overrides
 * painting, sub-control geometry and a few pixel metrics by the widget's kind. The public
 * functions pair the style with a palette for text and list colours. A line edit's problem state
 * lives in a dynamic property that the style reads on each paint, so changing it only needs a
 * repaint.
 */
#include "ui/DarkControls.h"

#include "ui/Colors.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleOption>
#include <algorithm>

namespace quorvane::ui {
namespace {

// Whether a field shows a problem (a widget property: it changes while the field lives).
constexpr char kProblem[] = "quorvaneProblem";

enum class Kind { none, comboBox, radioButton, lineEdit, thinScrollBar };

// Sizes in pixels: the combo's arrow area, the radio mark and its gap to the label, field corners
// and text padding, and the thin scroller's width and shortest handle.
constexpr int kComboArrowWidth = 26;
constexpr int kRadioMark = 16;
constexpr int kRadioSpacing = 8;
constexpr int kFieldRadius = 8;
constexpr int kFieldPaddingX = 8;
constexpr int kFieldPaddingY = 4;
constexpr int kScrollBarWidth = 8;
constexpr int kScrollHandleMin = 24;

QColor rgba(int r, int g, int b, int a) {
    return QColor(r, g, b, a);
}

// A rounded field: fill and a one-pixel border inside rect.
void drawField(QPainter* p, const QRect& rect, double radius, const QColor& fill,
               const QColor& border) {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(border, 1));
    p->setBrush(fill);
    // Insetting by half a pixel puts the one-pixel pen on pixel centres, so the border is crisp
    // and stays inside rect.
    p->drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p->restore();
}

// The style of one widget, which owns it: draws that widget as its kind, and anything else
// (a combo box's list, say, which may ask its box's style) as the application's style does.
class DarkControlStyle final : public QProxyStyle {
public:
    DarkControlStyle(QWidget* owner, Kind kind, int cornerRadius = 0, int textInset = 0)
        : owner_(owner)
        , kind_(kind)
        , cornerRadius_(cornerRadius)
        , textInset_(textInset) {
        // QWidget::setStyle does not take ownership of a style, so parenting the style to the
        // widget is what deletes it with the widget.
        setParent(owner);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* p,
                            const QWidget* widget) const override {
        const Kind kind = kindOf(widget);
        // The combo box gets only its rounded field here; its text is drawn in drawControl as
        // CE_ComboBoxLabel.
        if (control == CC_ComboBox && kind == Kind::comboBox) {
            drawField(p, option->rect, cornerRadius_, rgba(255, 255, 255, 14),
                      rgba(255, 255, 255, 23));
            return;
        }
        if (control == CC_ScrollBar && kind == Kind::thinScrollBar) {
            // The handle, narrowed by a pixel on each side, is the only thing painted for this
            // scroller.
            const QRect handle =
                subControlRect(control, option, SC_ScrollBarSlider, widget).adjusted(1, 0, -1, 0);
            if (handle.isEmpty())
                return;
            p->save();
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(Qt::NoPen);
            p->setBrush(rgba(255, 255, 255, 60));
            p->drawRoundedRect(handle, 3, 3);
            p->restore();
            return;
        }
        QProxyStyle::drawComplexControl(control, option, p, widget);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* p,
                     const QWidget* widget) const override {
        if (element == CE_ComboBoxLabel && kindOf(widget) == Kind::comboBox) {
            // An option of another type draws nothing rather than falling back to the base style.
            const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option);
            if (!box)
                return;
            // The text goes into the edit field rect from subControlRect and is elided at the
            // right to its width, so it never runs into the arrow area.
            const QRect text = subControlRect(CC_ComboBox, box, SC_ComboBoxEditField, widget);
            p->save();
            p->setPen(option->state & State_Enabled ? rgba(255, 255, 255, 224)
                                                    : rgba(255, 255, 255, 92));
            p->drawText(
                text, Qt::AlignLeft | Qt::AlignVCenter,
                box->fontMetrics.elidedText(box->currentText, Qt::ElideRight, text.width()));
            p->restore();
            return;
        }
        QProxyStyle::drawControl(element, option, p, widget);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* p,
                       const QWidget* widget) const override {
        const Kind kind = kindOf(widget);
        if (element == PE_IndicatorRadioButton && kind == Kind::radioButton) {
            drawRadioMark(option, p);
            return;
        }
        // Both line-edit primitives are claimed here. The panel draws fill and border together,
        // and the frame returns without drawing, so the base style adds no second border.
        if (kind == Kind::lineEdit &&
            (element == PE_PanelLineEdit || element == PE_FrameLineEdit)) {
            if (element == PE_PanelLineEdit) {
                const bool problem = widget->property(kProblem).toBool();
                const bool focused = option->state & State_HasFocus;
                // A problem outranks focus, which outranks the resting look. The focused border
                // 115, 89, 242 is the accent 0.45, 0.35, 0.95 scaled to 255 and rounded.
                drawField(p, option->rect, kFieldRadius,
                          problem ? rgba(255, 158, 10, 20) : rgba(255, 255, 255, 14),
                          problem   ? rgba(255, 158, 10, 150)
                          : focused ? rgba(115, 89, 242, 220)
                                    : rgba(255, 255, 255, 23));
            }
            return;
        }
        QProxyStyle::drawPrimitive(element, option, p, widget);
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override {
        const Kind kind = kindOf(widget);
        if (control == CC_ComboBox && kind == Kind::comboBox) {
            const QRect r = option->rect;
            switch (sub) {
            case SC_ComboBoxEditField:
                // One pixel clears the border on each side, and the left side also takes
                // textInset. For example, a 200-wide box at x 0 with textInset 10 gets an edit
                // field from x 11 that is 162 wide; it ends at 172, just before the arrow area
                // starts at 173.
                return r.adjusted(1 + textInset_, 1, -(1 + kComboArrowWidth), -1);
            case SC_ComboBoxArrow:
                return QRect(r.right() - kComboArrowWidth, r.top(), kComboArrowWidth, r.height());
            case SC_ComboBoxFrame:
                return r;
            default:
                break;
            }
        }
        // A thin scroller whose option is not a slider option falls through to the base style.
        if (control == CC_ScrollBar && kind == Kind::thinScrollBar)
            if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option))
                return scrollBarPart(*bar, sub);
        return QProxyStyle::subControlRect(control, option, sub, widget);
    }

    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget) const override {
        // Text sits inside the one-pixel border plus the padding: 9 pixels in from the left and
        // right and 5 from the top and bottom.
        if (element == SE_LineEditContents && kindOf(widget) == Kind::lineEdit)
            return option->rect.adjusted(1 + kFieldPaddingX, 1 + kFieldPaddingY,
                                         -(1 + kFieldPaddingX), -(1 + kFieldPaddingY));
        return QProxyStyle::subElementRect(element, option, widget);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        const Kind kind = kindOf(widget);
        if (kind == Kind::radioButton) {
            if (metric == PM_ExclusiveIndicatorWidth || metric == PM_ExclusiveIndicatorHeight)
                return kRadioMark;
            if (metric == PM_RadioButtonLabelSpacing)
                return kRadioSpacing;
        }
        if (kind == Kind::thinScrollBar) {
            if (metric == PM_ScrollBarExtent)
                return kScrollBarWidth;
            if (metric == PM_ScrollBarSliderMin)
                return kScrollHandleMin;
        }
        // One pixel, the width of the border drawField paints.
        if (kind == Kind::lineEdit && metric == PM_DefaultFrameWidth)
            return 1;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

private:
    // Any widget but the owner counts as none. A combo box's drop-down list or a child widget that
    // asks this style therefore gets the application's drawing.
    Kind kindOf(const QWidget* widget) const { return widget == owner_ ? kind_ : Kind::none; }

    static void drawRadioMark(const QStyleOption* option, QPainter* p) {
        const bool enabled = option->state & State_Enabled;
        const bool on = option->state & State_On;
        const QRectF mark =
            QRectF(0, 0, kRadioMark, kRadioMark)
                .translated(option->rect.center() -
                            QPointF(kRadioMark / 2.0 - 0.5, kRadioMark / 2.0 - 0.5));
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        const QColor ring = !enabled ? rgba(255, 255, 255, 40)
                            : on     ? colors::accent()
                                     : rgba(255, 255, 255, 110);
        // The ring is a band 2 pixels wide when off and 4 when chosen, around the middle drawn
        // over it.
        const double width = on ? 4 : 2;
        // The ring, then the middle over it.
        p->setBrush(ring);
        p->drawEllipse(mark);
        // Source mode makes the middle replace the ring's pixels instead of blending over them, so
        // the faint centre of the off state is not tinted by the ring below.
        p->setCompositionMode(QPainter::CompositionMode_Source);
        p->setBrush(on ? QColor(Qt::white) : rgba(255, 255, 255, 14));
        p->drawEllipse(mark.adjusted(width, width, -width, -width));
        p->restore();
    }

    // The parts of a vertical scroller without arrows: the handle over the whole groove.
    static QRect scrollBarPart(const QStyleOptionSlider& bar, SubControl sub) {
        const QRect groove = bar.rect;
        // The handle's length is the page's share of the whole range, kept between 24 pixels and
        // the groove's height. A 300-pixel groove with range 0 to 900 and page step 100 gives 300
        // × 100 / 1000 = 30. A range of 0 to 2000 gives 14, which is raised to 24. An empty range
        // fills the whole groove.
        const int span = bar.maximum - bar.minimum;
        const int length = span <= 0
                               ? groove.height()
                               : std::clamp(int(qint64(groove.height()) * bar.pageStep /
                                                std::max<qint64>(1, qint64(span) + bar.pageStep)),
                                            kScrollHandleMin, groove.height());
        // The handle's top moves over the groove's height less the handle's length, so at one end
        // of the range it meets the groove's top and at the other its bottom.
        const int top = sliderPositionFromValue(bar.minimum, bar.maximum, bar.sliderPosition,
                                                groove.height() - length, bar.upsideDown);
        const QRect handle(groove.left(), groove.top() + top, groove.width(), length);
        switch (sub) {
        case SC_ScrollBarGroove:
            return groove;
        case SC_ScrollBarSlider:
            return handle;
        case SC_ScrollBarSubPage:
            return QRect(groove.topLeft(), QPoint(groove.right(), handle.top() - 1));
        case SC_ScrollBarAddPage:
            return QRect(QPoint(groove.left(), handle.bottom() + 1), groove.bottomRight());
        default: // no arrows, no first and last
            return {};
        }
    }

    const QWidget* const owner_;
    const Kind kind_;
    const int cornerRadius_;
    const int textInset_;
};

// Gives widget a style of its own that draws it as kind.
void restyle(QWidget* widget, Kind kind, int cornerRadius = 0, int textInset = 0) {
    widget->setStyle(new DarkControlStyle(widget, kind, cornerRadius, textInset));
}

} // namespace

void makeDarkComboBox(QComboBox* box, int cornerRadius, int textInset) {
    restyle(box, Kind::comboBox, cornerRadius, textInset);
    // The list that drops down inherits these.
    QPalette palette = box->palette();
    // The list colours go into the palette of the box and also of its view. The dropped-down rows
    // are then dark with white text, and the current row sits on the accent at alpha 150.
    const QColor list(0x1b, 0x1b, 0x22);
    for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::Button})
        palette.setColor(role, list);
    for (const QPalette::ColorRole role :
         {QPalette::Text, QPalette::WindowText, QPalette::ButtonText, QPalette::HighlightedText})
        palette.setColor(role, Qt::white);
    palette.setColor(QPalette::Highlight, rgba(115, 89, 242, 150));
    // Disabled text gets alpha 92, the same as the disabled label drawn in drawControl.
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText})
        palette.setColor(QPalette::Disabled, role, rgba(255, 255, 255, 92));
    box->setPalette(palette);
    box->view()->setPalette(palette);
}

void makeDarkRadioButton(QRadioButton* button) {
    restyle(button, Kind::radioButton);
    QPalette palette = button->palette();
    palette.setColor(QPalette::WindowText, rgba(255, 255, 255, 220));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, rgba(255, 255, 255, 90));
    button->setPalette(palette);
}

void makeDarkLineEdit(QLineEdit* field) {
    restyle(field, Kind::lineEdit);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, rgba(255, 255, 255, 224));
    palette.setColor(QPalette::PlaceholderText, rgba(255, 255, 255, 112));
    // With a transparent base, the field's look comes only from the fill that drawField paints.
    palette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(palette);
}

void setDarkLineEditProblem(QLineEdit* field, bool problem) {
    // Returning when the state is unchanged avoids a needless repaint. Otherwise update() is
    // needed, because the problem colours are read only in drawPrimitive when the field paints.
    if (field->property(kProblem).toBool() == problem)
        return;
    field->setProperty(kProblem, problem);
    field->update();
}

void setLabelWhite(QLabel* label, double alpha) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colors::white(alpha));
    label->setPalette(palette);
}

void makeThinScrollBars(QAbstractScrollArea* area) {
    // The area and its viewport stop filling their own background, so the card behind them shows;
    // only the vertical scroll bar gets the thin style.
    area->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    restyle(area->verticalScrollBar(), Kind::thinScrollBar);
}

} // namespace quorvane::ui
