#pragma once

#include <QString>

class QAbstractItemView;
class QWidget;

// Puts a text on the clipboard as plain text. False when there is nothing to copy or no
// clipboard to put it on (the caller says so to the user).
bool CopyTextToClipboard(const QString& text);

// The rows of a list or table as text: the selected rows in the order the list shows
// them, or every row when none is selected or `allRows` asks for them. Within a row the
// texts of the columns the header shows, in the order it shows them, separated by one
// tab; every row followed by "\r\n".
QString ListViewAsText(const QAbstractItemView& view, bool allRows);

// Copies what `control` shows to the clipboard: of a line edit, a text box or an editable
// combo box the selection, else its whole text; of a drop-down list its current item; of
// a list or table ListViewAsText. False when nothing was copied (no control, an empty
// text, another kind of control).
bool CopyControlText(QWidget* control);

// The main window's "Copy Text" on the control that has the focus: a beep when something
// was copied, else "Please select the text to copy!".
void CopyFocusedText();
