// "Skip BCH24-EC": the plain skip scheme under a further name and class.
#pragma once

#include "bbm/schemes/direct/BBMgr_Skip.h"

class BBMgr_Skip_BCH24EC : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    ~BBMgr_Skip_BCH24EC() override;
};
