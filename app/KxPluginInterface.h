#pragma once
#include <QtPlugin>

class QAction;

// What a plug-in offers: a Qt plug-in whose root object implements this
// interface is handed the program's plug-in menu item once, at start-up, and
// may add its own commands to that item's menu. The object lives until the
// program quits.
class KxPluginInterface {
public:
    virtual ~KxPluginInterface() = default;
    virtual void setMenuItem(QAction* menuItem) = 0;
};

#define KxPluginInterface_iid "org.verdanto.KxPluginInterface/1"
Q_DECLARE_INTERFACE(KxPluginInterface, KxPluginInterface_iid)
