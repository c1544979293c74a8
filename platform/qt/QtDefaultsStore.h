#pragma once
#include <QSettings>
#include <memory>

#include "platform/UserDefaults.h"

namespace vd {

// User defaults in an INI file under the XDG config folder
// (~/.config/Verdanto/Verdanto.conf unless XDG_CONFIG_HOME says otherwise).
class QtDefaultsStore : public DefaultsStore {
public:
    QtDefaultsStore();
    // An explicit file, for tests.
    explicit QtDefaultsStore(const QString& iniPath);

    std::optional<DefaultsValue> value(const std::string& key) const override;
    void setValue(const std::string& key, const DefaultsValue& value) override;
    void remove(const std::string& key) override;
    void sync() override;

private:
    std::unique_ptr<QSettings> _settings;
};

}  // namespace vd
