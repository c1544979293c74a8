/*
 * Refuses reading and writing alike by setting a message and returning false, with the data left
 * untouched, and adds a new window controller whenever windows are asked for.
 */
#include "tests/support/KxPlaceholderDocument.h"

#include "tests/support/KxPlaceholderWindowController.h"

bool KxPlaceholderDocument::readFromData(const Bytes&, const std::string&, std::string& error) {
    error = "This version of Verdanto cannot read songs yet.";
    return false;
}

bool KxPlaceholderDocument::dataOfType(const std::string&, Bytes&, std::string& error) {
    error = "This version of Verdanto cannot write songs yet.";
    return false;
}

void KxPlaceholderDocument::makeWindowControllers() {
    addWindowController(std::make_shared<KxPlaceholderWindowController>());
}
