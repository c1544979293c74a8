#pragma once
// One LilyPond export configuration, as the document stores it: title data
// and paper settings, the transposed scores to make, the sentence entries in
// playing order and the staves of the score. The document only stores,
// archives and replaces its list of them.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Archive.h"

class LilyInfo;
class LilyStaff;

class KxLilyConfig : public vd::Archivable {
public:
    static constexpr const char* kClassName = "KxLilyConfig";
    static constexpr int kArchiveVersion = 2;

    // The export controller of lead sheets, the one exporter there is.
    static constexpr const char* kLeadSheetPluginName = "KxLeadSheet";

    KxLilyConfig() = default;

    // Every field, with copies of each entry and staff (the sentences and
    // tracks they point at are shared).
    std::shared_ptr<KxLilyConfig> copy() const;

    // Whether the export controller of this class name made the
    // configuration; another's stays listed but is never opened.
    bool isApplicableTo(const std::string& pluginName) const { return _pluginName && *_pluginName == pluginName; }

    const std::optional<std::string>& configName() const { return _configName; }
    void setConfigName(std::optional<std::string> v) { _configName = std::move(v); }
    const std::optional<std::string>& pluginName() const { return _pluginName; }
    void setPluginName(std::optional<std::string> v) { _pluginName = std::move(v); }
    const std::optional<std::string>& title() const { return _title; }
    void setTitle(std::optional<std::string> v) { _title = std::move(v); }
    const std::optional<std::string>& subTitle() const { return _subTitle; }
    void setSubTitle(std::optional<std::string> v) { _subTitle = std::move(v); }
    const std::optional<std::string>& composer() const { return _composer; }
    void setComposer(std::optional<std::string> v) { _composer = std::move(v); }
    bool needsInstName() const { return _needsInstName; }
    void setNeedsInstName(bool v) { _needsInstName = v; }
    const std::optional<std::string>& papersize() const { return _papersize; }
    void setPapersize(std::optional<std::string> v) { _papersize = std::move(v); }
    bool isLandscape() const { return _isLandscape; }
    void setLandscape(bool v) { _isLandscape = v; }
    const std::vector<std::shared_ptr<LilyInfo>>& lilyArray() const { return _lilyArray; }
    void setLilyArray(std::vector<std::shared_ptr<LilyInfo>> v) { _lilyArray = std::move(v); }
    const std::vector<std::shared_ptr<LilyStaff>>& lilyStaffArray() const { return _lilyStaffArray; }
    void setLilyStaffArray(std::vector<std::shared_ptr<LilyStaff>> v) { _lilyStaffArray = std::move(v); }
    bool isSmallPrint() const { return _isSmallPrint; }
    void setSmallPrint(bool v) { _isSmallPrint = v; }
    bool needsC() const { return _needsC; }
    void setNeedsC(bool v) { _needsC = v; }
    bool needsBb() const { return _needsBb; }
    void setNeedsBb(bool v) { _needsBb = v; }
    bool needsEb() const { return _needsEb; }
    void setNeedsEb(bool v) { _needsEb = v; }
    int octBb() const { return _octBb; }
    void setOctBb(int v) { _octBb = v; }
    int octEb() const { return _octEb; }
    void setOctEb(int v) { _octEb = v; }

    std::string archiveClassName() const override { return kClassName; }
    void encodeWithCoder(vd::ArchiveWriter& coder) const override;
    void initWithCoder(vd::ArchiveReader& coder) override;
    std::optional<std::string> archiveFault() const override;

private:
    std::optional<std::string> _configName;
    std::optional<std::string> _pluginName;
    std::optional<std::string> _title;
    std::optional<std::string> _subTitle;
    std::optional<std::string> _composer;
    bool _needsInstName = false;
    std::optional<std::string> _papersize = std::string("a4");
    bool _isLandscape = false;
    std::vector<std::shared_ptr<LilyInfo>> _lilyArray;
    std::vector<std::shared_ptr<LilyStaff>> _lilyStaffArray;
    bool _isSmallPrint = false;
    bool _needsC = true;
    bool _needsBb = true;
    bool _needsEb = true;
    int _octBb = 0;
    int _octEb = 0;
};
