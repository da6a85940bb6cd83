// ParamFormRuntime: the parameter-form state of one definition.
#pragma once

struct ParamFormRuntime {
};
