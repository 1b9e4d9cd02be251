/*
 * Looks up the template and loader in one folder list, kept in the result for error messages.
 */
#include "builder/CartridgeFiles.h"

namespace tamarell {

CartridgeFiles FindCartridgeFiles()
{
    CartridgeFiles files;
    files.DataFolders = DataFolders();
    files.Template = FindDataFile(kTemplateFileName, files.DataFolders);
    files.Loader = FindDataFile(kLoaderFileName, files.DataFolders);
    return files;
}

}  // namespace tamarell
