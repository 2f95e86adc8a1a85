// The connection form of an instance: what it starts from and whether it holds unsaved changes.
import type { IntegrationInstance } from '../../core/api/integrations'

export interface InstanceForm {
  name: string
  enabled: boolean
  settings: Record<string, string>
}

export function formFromInstance(instance: IntegrationInstance): InstanceForm {
  return { name: instance.name ?? '', enabled: instance.enabled, settings: { ...(instance.settings ?? {}) } }
}

/** The settings are compared as JSON text, so the same values under a different key order count as changed
 *  until the form is filled from the instance again. */
export function formDiffers(form: InstanceForm, instance: IntegrationInstance): boolean {
  return (
    form.name !== (instance.name ?? '') ||
    form.enabled !== instance.enabled ||
    JSON.stringify(form.settings) !== JSON.stringify(instance.settings ?? {})
  )
}
