#pragma once

#include <QString>

class QLabel;
class QPlainTextEdit;
class QVBoxLayout;
class QWidget;

// The picture across the top of both dialogs and the read-only text under it, 8 pixels
// below the picture; `name` in `folder` fills the text.
QPlainTextEdit* AddBannerAndText(QWidget& dialog, QVBoxLayout& layout, const QString& folder, const QString& name);
