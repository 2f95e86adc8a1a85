import { describe, expect, it } from 'vitest'
import type { Integration, IntegrationCapabilities } from '../../core/api/integrations'
import { instanceTitle, integrationListItems } from './listItems'

const caps = (multiple: boolean): IntegrationCapabilities => ({
  canLinkIssues: true,
  canPushTime: true,
  canLinkProjects: false,
  canImportProjects: false,
  canMultipleInstances: multiple,
})
const kind = (id: string, multiple: boolean, instanceIds: string[]): Integration => ({
  id,
  name: id.toUpperCase(),
  capabilities: caps(multiple),
  settingsFields: [],
  instances: instanceIds.map((instanceId) => ({ instanceId, enabled: true, settings: {} })),
})
const shape = (kinds: Integration[]) =>
  integrationListItems(kinds).map((i) => (i.type === 'instance' ? `${i.type}:${i.instance.instanceId}` : `${i.type}:${i.kind.id}`))

describe('integrations list items', () => {
  it.each([
    ['a kind without instance: one card to connect it', [kind('rm', true, [])], ['kind:rm']],
    ['several instances of a multi-instance kind, then "Add another"', [kind('rm', true, ['a', 'b'])], ['instance:a', 'instance:b', 'add:rm']],
    ['a single-instance kind offers no second one', [kind('gh', false, ['c'])], ['instance:c']],
    ['kinds keep the list order', [kind('gh', false, []), kind('rm', true, ['a'])], ['kind:gh', 'instance:a', 'add:rm']],
    ['no kinds, no items', [], []],
  ])('%s', (_what, kinds, expected) => {
    expect(shape(kinds)).toEqual(expected)
  })

  it('names an instance by its own name, else by its kind', () => {
    const k = kind('rm', true, [])
    expect([instanceTitle(k, { instanceId: 'a', name: 'Client A', enabled: true, settings: {} }), instanceTitle(k, { instanceId: 'b', name: '', enabled: true, settings: {} }), instanceTitle(k)]).toEqual(['Client A', 'RM', 'RM'])
  })
})
