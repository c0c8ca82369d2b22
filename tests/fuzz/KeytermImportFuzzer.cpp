// A key-term file imported into a company: read, decoded (UTF-8, else
// Windows-1252), split into terms and added.
#include "FuzzSupport.h"

#include "models/Customer.h"
#include "presentation/companies/CompanyEditorRules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::prepare();
    const QString path = FuzzSupport::writeFile(QStringLiteral("terms.csv"), FuzzSupport::bytes(data, size));
    const auto company = Customer::create(QStringLiteral("Fuzz GmbH"));
    company->addToVocabulary({QStringLiteral("Halvora")});
    const CompanyEditorRules::ImportResult result = CompanyEditorRules::importFile(*company, path);
    (void)CompanyEditorRules::importMessage(result);
    return 0;
}
