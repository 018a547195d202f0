#pragma once

namespace oq
{

class DatasetBuilder;

/** One step of the dataset wizard. The pages hold only their step model and move the
    wizard through it. Message thread.
*/
class DatasetBuilderStepModel
{
public:
    explicit DatasetBuilderStepModel (DatasetBuilder& owner);
    virtual ~DatasetBuilderStepModel() = default;

    /** Returns the model to its initial state and notifies its listeners. */
    virtual void reset() = 0;

    /** Whether DatasetBuilder::nextStep may leave this model's step. */
    virtual bool canProceed() const = 0;

    /** DatasetBuilder::cancel. */
    void cancel();

    /** DatasetBuilder::previousStep. */
    void previousStep();

    /** DatasetBuilder::nextStep. */
    void nextStep();

protected:
    DatasetBuilder* builder;
};

} // namespace oq
