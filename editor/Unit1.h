#pragma once

#include <QWidget>

// The editor window. For now it is the bare main window of the program.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
};
