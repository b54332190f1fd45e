#pragma once

class QAbstractScrollArea;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace quorvane::ui {

// The standard controls that sit on the dark cards, drawn in the cards' look: translucent
// white fields with a hairline border, the accent for what is chosen or focused. Each call
// gives one widget a style of its own (a QProxyStyle over the application's, owned by the
// widget) and the palette the look needs; what the widget shows and does stays Qt's.
// Qt's style sheets would draw the same, but their engine alone costs the idle program
// about 1 MB of memory.

// A field with rounded corners; the text starts textInset pixels in, and the list that
// drops down is dark with the accent on the current row (rows that cannot be chosen dimmed).
void makeDarkComboBox(QComboBox* box, int cornerRadius, int textInset);
// A round mark: a white ring, or the accent ring with a white centre when chosen.
void makeDarkRadioButton(QRadioButton* button);
// A rounded field whose border turns to the accent while it has the focus.
void makeDarkLineEdit(QLineEdit* field);
// Marks the field's text as a problem (orange field and border) or as fine again.
void setDarkLineEditProblem(QLineEdit* field, bool problem);
// Text in white at the given opacity (0-1).
void setLabelWhite(QLabel* label, double alpha);
// No background of its own and a thin vertical scroller like an overlay: 8 pixels wide,
// a translucent rounded handle, no arrows.
void makeThinScrollBars(QAbstractScrollArea* area);

} // namespace quorvane::ui
