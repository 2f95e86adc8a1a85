// What the integrations list shows for each kind: a card per instance, one card to connect a kind that has
// none, and a way to add another instance where the kind allows several.
import type { Integration, IntegrationInstance } from '../../core/api/integrations'

export type ListItem =
  | { type: 'instance'; key: string; kind: Integration; instance: IntegrationInstance }
  | { type: 'kind'; key: string; kind: Integration }
  | { type: 'add'; key: string; kind: Integration }

export function integrationListItems(kinds: Integration[]): ListItem[] {
  const items: ListItem[] = []
  for (const kind of kinds) {
    if (!kind.instances.length) {
      items.push({ type: 'kind', key: `kind:${kind.id}`, kind })
      continue
    }
    for (const instance of kind.instances) items.push({ type: 'instance', key: `instance:${instance.instanceId}`, kind, instance })
    if (kind.capabilities.canMultipleInstances) items.push({ type: 'add', key: `add:${kind.id}`, kind })
  }
  return items
}

export const connectPath = (kindId: string) => `/settings/integrations/new?adapter=${encodeURIComponent(kindId)}`
export const instancePath = (instanceId: string) => `/settings/integrations/${encodeURIComponent(instanceId)}`

/** How an instance is called: its own name when it has one, else its kind's. */
export function instanceTitle(kind: Integration, instance?: IntegrationInstance | null): string {
  return instance?.name || kind.name
}
