// The tabs of an instance page: settings always, the mapping tabs by what the kind can do.
import type { IntegrationCapabilities } from '../../core/api/integrations'
import { instancePath } from './listItems'

export interface InstanceTab {
  label: string
  to: string
}

export function instanceTabs(instanceId: string, caps: IntegrationCapabilities): InstanceTab[] {
  const base = instancePath(instanceId)
  const tabs: InstanceTab[] = [{ label: 'Settings', to: base }]
  if (caps.canPushTime)
    tabs.push(
      { label: 'Tag Mappings', to: `${base}/tag-mappings` },
      { label: 'Default Activities', to: `${base}/default-activities` },
      { label: 'Custom Fields', to: `${base}/custom-field-mappings` },
    )
  if (caps.canImportProjects) tabs.push({ label: 'Project Mappings', to: `${base}/project-mappings` })
  return tabs
}
