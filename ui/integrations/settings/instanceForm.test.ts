import { describe, expect, it } from 'vitest'
import type { IntegrationInstance } from '../../core/api/integrations'
import { formDiffers, formFromInstance, type InstanceForm } from './instanceForm'

const stored: IntegrationInstance = { instanceId: 'i1', enabled: true, settings: { url: 'https://t.example', apiKey: '••••' } }

describe('the connection form differs from the stored instance', () => {
  it.each<[string, Partial<InstanceForm>, boolean]>([
    ['as filled', {}, false],
    ['an absent stored name equals an empty one', { name: '' }, false],
    ['a name', { name: 'Client A' }, true],
    ['the switch', { enabled: false }, true],
    ['a setting', { settings: { url: 'https://other.example', apiKey: '••••' } }, true],
    ['an added setting', { settings: { url: 'https://t.example', apiKey: '••••', project: '' } }, true],
    ['the same settings in another key order', { settings: { apiKey: '••••', url: 'https://t.example' } }, true],
  ])('%s → %s', (_what, change, expected) => {
    expect(formDiffers({ ...formFromInstance(stored), ...change }, stored)).toBe(expected)
  })

  it('fills the form with a copy, so editing it leaves the stored settings alone', () => {
    const form = formFromInstance(stored)
    form.settings.url = 'x'
    expect(stored.settings.url).toBe('https://t.example')
    expect(formDiffers(form, stored)).toBe(true)
  })
})
