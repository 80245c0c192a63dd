#include "host/cmp/cmp.h"

CMP_FACADE::CMP_FACADE() : m_cmp_entry(std::make_unique<CDB_CMP_ENTRY>()), m_revision_name("top") {}
