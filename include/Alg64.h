// Accessors of the 64-bit device description.
#pragma once

#include "DeviceRecords.h"

// Stores two record pointers at construction and hands them out unchecked through getters that
// derived classes can override.
class Alg64 {
public:
    Alg64(DEVSECTORGROUPS* groups, DEVPARMS_64* parms64) : m_pDevSectorGroups(groups), m_pDevParms64(parms64) {}

    virtual DEVSECTORGROUPS* GetDevSectorGroups() { return m_pDevSectorGroups; }
    virtual DEVPARMS_64* GetDevParms64() { return m_pDevParms64; }
    virtual ~Alg64() = default;

protected:
    // Not owned: the defaulted destructor frees neither record, so both must outlive their use
    // here.
    DEVSECTORGROUPS* m_pDevSectorGroups;
    DEVPARMS_64* m_pDevParms64;
};
