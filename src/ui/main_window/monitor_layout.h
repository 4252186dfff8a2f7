#pragma once
#include <array>

class QLabel;
class QListWidget;
class QMainWindow;
class QVBoxLayout;

// The monitor's controls, created by the builders below as the window's own.
struct MonitorWidgets {
    QLabel* Ltuda = nullptr;
    QListWidget* LBtuda = nullptr;
    QLabel* Lsuda = nullptr;
    QListWidget* LBsuda = nullptr;
    QListWidget* ListBox1 = nullptr;  // the information list; the window filters its clicks
    std::array<QLabel*, 6> StatusBar1{};
};

// The two one-line packet lists and the information list, into column.
MonitorWidgets build_monitor(QMainWindow* window, QVBoxLayout* column);
// The six status bar panels.
void build_status_bar(QMainWindow* window, MonitorWidgets& w);
