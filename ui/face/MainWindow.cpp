/*
 * Defines the abstract interface's virtual destructor once, outside the header.
 */
#include "MainWindow.h"

MainWindow::~MainWindow() = default;
