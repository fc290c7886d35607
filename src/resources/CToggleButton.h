#pragma once
#include <QPushButton>

// A push button that stays down (the platform's push-like check box). Screen
// readers learn that it is a button that toggles, not a check box (Qt names
// every checkable button a check box): it is announced as a push button with
// its checked and pressed state.
//
// Thread use: the user-interface thread only. Ownership: a child of its
// dialog; its accessible interface belongs to Qt's accessibility cache.
class CToggleButton : public QPushButton
{
    Q_OBJECT
public:
    explicit CToggleButton(const QString& text, QWidget* parent = nullptr);
};
