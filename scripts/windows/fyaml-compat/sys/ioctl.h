#pragma once
/* Nothing needed. */
