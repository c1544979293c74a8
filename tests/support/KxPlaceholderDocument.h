#pragma once
#include "app/KxDocumentBase.h"

// A document for the shell's tests: always empty, it opens the placeholder
// window and neither reads nor writes files.
class KxPlaceholderDocument : public KxDocumentBase {
public:
    bool readFromData(const Bytes& data, const std::string& typeName, std::string& error) override;
    bool dataOfType(const std::string& typeName, Bytes& data, std::string& error) override;
    void makeWindowControllers() override;
};
