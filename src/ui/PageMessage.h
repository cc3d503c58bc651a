#pragma once

#include <QString>

#include "UiServices.h"

// The program's name: the caption of its window and of every message box it shows.
inline constexpr char kProgramTitle[] = "Tarn Corvinet";

// A page's message to the user: an OK box under the program's caption, through the
// platform's UiServices (nothing is shown without one).
void PageMessage(const QString& text, UiServices::Icon icon);
