// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QLineEdit;

namespace runtime {

class Messages;

// Makes `field` a one-line field under the rule of runtime/OneLine.h, for every way text gets in
// (typing, a paste from the keyboard, the menu or the mouse's middle button, a drop, an input
// method): a line break that ends the inserted text is dropped, and an edit that would still leave
// a line break or a control character in the field is undone and said in a message box once the
// edit is over. A text the program sets is left as it is, and while the field holds such a text
// the person's edits are not checked either: the handler that reads the field refuses it.
// `messages` must outlive the field.
void keepOneLine(QLineEdit& field, Messages& messages);

} // namespace runtime
