#pragma once
// A widget's jobs are the platform's (platform/jobs.h): `widgets::Jobs
// jobs_{this};` and `widgets::Job` are the same owner and coroutine.

#include "platform/jobs.h"

namespace widgets {

using platform::Job;
using platform::Jobs;

}  // namespace widgets
