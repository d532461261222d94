// Game-data file writer (placeholder until the writer lands).
#pragma once
