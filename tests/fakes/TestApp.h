#pragma once

#include <QApplication>

// The QApplication that TestMain.cpp creates for the whole run.
inline QApplication& TestApp() {
    return *qApp;
}
