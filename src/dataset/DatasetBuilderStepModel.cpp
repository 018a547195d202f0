/*
 * Passes a step model's wizard commands on to the builder it was constructed with, held as a plain
 * pointer and not owned.
 */
#include "dataset/DatasetBuilderStepModel.h"

#include "dataset/DatasetBuilder.h"

namespace oq
{

DatasetBuilderStepModel::DatasetBuilderStepModel (DatasetBuilder& owner)
    : builder (&owner)
{
}

void DatasetBuilderStepModel::cancel()
{
    builder->cancel();
}

void DatasetBuilderStepModel::previousStep()
{
    builder->previousStep();
}

void DatasetBuilderStepModel::nextStep()
{
    builder->nextStep();
}

} // namespace oq
