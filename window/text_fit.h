#pragma once

// Texts that must fit the fixed pixel sizes of their controls. The controls were sized for a
// narrow face; where the face at hand is wider, a text that would be cut is set in a narrower
// cut of the same face (its stretch lowered a little), never in a smaller size.

#include <QFont>
#include <QString>

class QLineEdit;
class QRadioButton;

namespace tarn {

// `font` narrowed a per cent at a time, to no less than kNarrowestStretch per cent of its
// width, until `text` takes no more than `width` pixels; `font` itself when the text fits
// already, and the narrowest cut when even that does not fit.
inline constexpr int kNarrowestStretch = 85;
QFont fittingFont(QFont font, const QString& text, int width);

// The pixels a one-line text box gives its text: its width less the style's frame (if it has
// one), its text margins, the two pixels it keeps clear on either side and two more that it
// needs for the cursor.
int textRoom(const QLineEdit& box);

// The pixels an option button gives its caption beside its indicator, as its style lays it out.
int captionRoom(const QRadioButton& button);

}  // namespace tarn
