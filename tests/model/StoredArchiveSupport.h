#pragma once
// The stored archive forms of earlier versions (tests/support/StoredRecords.h)
// with the track tests' fakes, for the tests that open such files.

#include "TrackTestSupport.h"
#include "tests/support/StoredRecords.h"
