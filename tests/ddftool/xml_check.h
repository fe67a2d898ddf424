// A small XML well-formedness check for the plots: one root element, every tag closed in
// order, attribute values quoted, only the five named entities and character references.
#pragma once

#include <string>

// True when text is a well-formed XML document; otherwise why says where it fails.
bool wellFormedXml(const std::string& text, std::string& why);
