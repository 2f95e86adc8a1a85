import { inject, provide, type InjectionKey, type Ref } from 'vue'
import type { Client, Project, Tag } from '../core/records'

export interface DetailContext<T> {
  item: Ref<T | null>
  reload: () => Promise<void>
}

export const ProjectKey: InjectionKey<DetailContext<Project>> = Symbol('project')
export const ClientKey: InjectionKey<DetailContext<Client>> = Symbol('client')
export const TagKey: InjectionKey<DetailContext<Tag>> = Symbol('tag')

export function provideDetail<T>(key: InjectionKey<DetailContext<T>>, ctx: DetailContext<T>) {
  provide(key, ctx)
}

export function useDetail<T>(key: InjectionKey<DetailContext<T>>): DetailContext<T> {
  const ctx = inject(key)
  if (!ctx) throw new Error('detail page context missing')
  return ctx
}
