#pragma once

#include <QMenu>

class TMemo;

// A text area's right-click menu: Undo, Redo, Cut, Copy, Paste, Delete and Select All, each
// enabled only when it can act as the menu is made, and each with its shortcut where the
// desktop shows them.
class TMemoContextMenu : public QMenu
{
    Q_OBJECT

public:
    explicit TMemoContextMenu(TMemo *memo, QWidget *parent = nullptr);
};
