export { ModelConfiguration, useModelReport, type ModelConfigurationProps } from "./ModelConfiguration";
export { ModelForm, type ModelFormProps } from "./ModelForm";
export { ProviderLogo, type ProviderLogoProps } from "./ProviderLogo";
export { providerVendor, type VendorKey } from "./providerVendor";
export {
  initialModelForm, isListNotice, isSavedProvider, listConnection, modelFormReducer, modelNeedsRefresh,
  modelNeedsSetup, modelSaveSettings, trimBaseUrl, type FormFormat, type ModelFormAction, type ModelFormState,
} from "./modelRules";
