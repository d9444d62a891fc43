#pragma once

#include <QString>

// A path taken apart the way the program's file names are: walked from the
// end, "\" and "/" both end the last component, ":" only as the second
// character marks a drive, and a last component of "." or ".." belongs to the
// folder. Empty parts are simply empty. Nothing is cut to a length: a path
// the file system takes is kept whole.
struct TPathParts {
    QString Drive;          // "C:" or empty
    QString Dir;            // with its trailing separator
    QString Name;           // the base name, up to the last "." of the last component
    QString Ext;            // from that "." to the end, dot included
    bool Wildcard = false;  // "*" or "?" in the last component
};

TPathParts SplitPath(const QString& path);
