// A plug-in for the loader's tests: adds one command to the menu it is given.
#include <QAction>
#include <QMenu>
#include <QObject>

#include "app/KxPluginInterface.h"

class TestPlugin : public QObject, public KxPluginInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KxPluginInterface_iid)
    Q_INTERFACES(KxPluginInterface)

public:
    void setMenuItem(QAction* menuItem) override {
        if (menuItem && menuItem->menu()) menuItem->menu()->addAction("Test Plug-in Command");
    }
};

#include "TestPlugin.moc"
