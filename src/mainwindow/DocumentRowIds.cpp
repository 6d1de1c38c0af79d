// Row ids by document UUID, kept in a table of the UUIDs' bits.
#include "mainwindow/DocumentRowIds.h"

int DocumentRowIds::idOf(const std::string& uuid, int& next)
{
    return idOf(UuidTextTable::KeyOf(uuid), next);
}

int DocumentRowIds::idOf(const UuidTextTable::Key& uuid, int& next)
{
    bool isNew = false;
    int& id = ids.entry(uuid, isNew);
    if (isNew) {
        id = next++;
    }
    return id;
}

int& DocumentRowIds::operator[](const std::string& uuid)
{
    bool isNew = false;
    return ids.entry(uuid, isNew);
}

void DocumentRowIds::clear()
{
    ids.clear();
}
